#pragma once

#include "dbc_database.h"
#include "dbc_decoder.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>

// DBC text written to a file of its own in the temporary folder, removed with the object.
class TemporaryDbcFile
{
public:
    explicit TemporaryDbcFile(const std::string& text);
    ~TemporaryDbcFile();
    TemporaryDbcFile(const TemporaryDbcFile&) = delete;
    TemporaryDbcFile& operator=(const TemporaryDbcFile&) = delete;

    std::string Path() const { return m_path.string(); }
    std::int64_t Bytes() const { return m_bytes; }

private:
    std::filesystem::path m_path;
    std::int64_t m_bytes = 0;
};

// A model of 30,000 frames and 280,000 signals with names, units, comments and value
// descriptions, built in memory, as a large real database would be.
const DbcDatabase& LargeModel();

// Decodes one frame per iteration after checking once that it decodes as valid.
void DecodeLoop(benchmark::State& state, const DecodeDatabase& database, const RawCanFrame& frame);
