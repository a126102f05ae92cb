#pragma once

#include "dbc_database.h"
#include "dbc_diagnostic.h"

#include <cstdio>
#include <string>

struct DbcParserOptions
{
    bool enableJ1939 = false;
};

// Reads one DBC file into a definition model; keeps nothing between calls.
class DbcParser
{
public:
    explicit DbcParser(DbcParserOptions options = {});

    // Problems of the file become diagnostics, never exceptions; after an Error
    // the model is empty.
    DbcParseResult ParseFileWithDiagnostics(const std::string& filePath) const;

    // Throws std::runtime_error for the first Error diagnostic.
    DbcDatabase ParseFile(const std::string& filePath) const;

private:
    DbcParserOptions options;
};

namespace dbc_detail
{

// The library's own seam, not part of its interface: the whole parse of a file already open
// for reading, which stays open; filePath only names the file in diagnostics.
DbcParseResult ParseOpenFile(std::FILE* file, const std::string& filePath,
                             DbcParserOptions options);

} // namespace dbc_detail
