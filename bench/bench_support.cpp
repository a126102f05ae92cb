#include "bench_support.h"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <stdexcept>
#include <system_error>

TemporaryDbcFile::TemporaryDbcFile(const std::string& text)
{
    static std::atomic<int> count{0};
    m_path =
        std::filesystem::temp_directory_path() /
        ("dbc_benchmark_" + std::to_string(::getpid()) + "_" + std::to_string(count++) + ".dbc");
    std::ofstream file(m_path, std::ios::binary);
    file << text;
    if (!file.flush())
    {
        throw std::runtime_error("cannot write " + m_path.string());
    }
    m_bytes = static_cast<std::int64_t>(text.size());
}

TemporaryDbcFile::~TemporaryDbcFile()
{
    std::error_code ignored;
    std::filesystem::remove(m_path, ignored);
}
