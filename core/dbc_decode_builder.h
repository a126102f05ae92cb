#pragma once

#include "dbc_database.h"
#include "decode_database.h"

class DbcDecodeBuilder
{
public:
    // Throws std::invalid_argument when a definition cannot be decoded.
    DecodeDatabase Build(const DbcDatabase& source) const;
};
