#pragma once

#include <cctype>
#include <cstddef>
#include <locale>
#include <string>
#include <string_view>

namespace dbc_detail
{

// Blanks are what the C library's isspace reports in the current C locale.
inline std::string_view TrimTextView(std::string_view text)
{
    const auto isBlank = [](char c)
    {
        return std::isspace(static_cast<unsigned char>(c)) != 0;
    };
    while (!text.empty() && isBlank(text.front()))
    {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back()))
    {
        text.remove_suffix(1);
    }
    return text;
}

inline std::string TrimText(const std::string& text)
{
    return std::string(TrimTextView(text));
}

// The next word of text from pos on, as formatted extraction from a stream reads it:
// whitespace is what the global locale classifies as such. Empty when none is left.
inline std::string_view NextStreamWord(std::string_view text, std::size_t& pos)
{
    const std::locale locale;
    const auto& ctype = std::use_facet<std::ctype<char>>(locale);
    const auto isSpace = [&ctype](char c)
    {
        return ctype.is(std::ctype_base::space, c);
    };
    while (pos < text.size() && isSpace(text[pos]))
    {
        ++pos;
    }
    const std::size_t begin = pos;
    while (pos < text.size() && !isSpace(text[pos]))
    {
        ++pos;
    }
    return text.substr(begin, pos - begin);
}

} // namespace dbc_detail
