#pragma once

#include <cctype>
#include <string>

namespace dbc_detail
{

// Blanks are what the C library's isspace reports in the current C locale.
inline std::string TrimText(const std::string& text)
{
    const auto isBlank = [](char c)
    {
        return std::isspace(static_cast<unsigned char>(c)) != 0;
    };
    std::size_t begin = 0;
    while (begin < text.size() && isBlank(text[begin]))
    {
        ++begin;
    }
    std::size_t end = text.size();
    while (end > begin && isBlank(text[end - 1]))
    {
        --end;
    }
    return text.substr(begin, end - begin);
}

} // namespace dbc_detail
