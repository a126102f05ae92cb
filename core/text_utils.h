#pragma once

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <locale>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace dbc_detail
{

// A fixed set of characters, tested in constant time.
class CharClass
{
public:
    constexpr explicit CharClass(std::string_view members)
    {
        for (const char c : members)
        {
            m_members[static_cast<unsigned char>(c)] = true;
        }
    }

    constexpr bool Contains(char c) const { return m_members[static_cast<unsigned char>(c)]; }

private:
    std::array<bool, 256> m_members{};
};

// The blanks of the C locale, whatever the global locale says: they end the words of a
// statement and are trimmed from its ends.
inline constexpr CharClass kCBlanks{" \t\n\v\f\r"};

// The blanks that separate the fields of the SG_, VAL_ and attribute grammars.
inline constexpr CharClass kSpaceOrTab{" \t"};

// Moves pos over the characters of the class; returns how many it passed.
// The scans run on a local copy of pos: a write through the reference could change any
// character as far as the compiler knows, and would be repeated for every character.
inline std::size_t SkipChars(std::string_view text, std::size_t& pos, const CharClass& chars)
{
    const std::size_t begin = pos;
    std::size_t end = begin;
    while (end < text.size() && chars.Contains(text[end]))
    {
        ++end;
    }
    pos = end;
    return end - begin;
}

// Moves pos over the characters outside the class; returns the run it passed.
inline std::string_view TakeCharsOutside(std::string_view text, std::size_t& pos,
                                         const CharClass& chars)
{
    const std::size_t begin = pos;
    std::size_t end = begin;
    while (end < text.size() && !chars.Contains(text[end]))
    {
        ++end;
    }
    pos = end;
    return text.substr(begin, end - begin);
}

// The next word from pos on, skipping the blanks before it; empty when none is left.
inline std::string_view NextWord(std::string_view text, std::size_t& pos)
{
    SkipChars(text, pos, kCBlanks);
    return TakeCharsOutside(text, pos, kCBlanks);
}

inline std::string_view TrimTextView(std::string_view text)
{
    std::size_t begin = 0;
    SkipChars(text, begin, kCBlanks);
    std::size_t end = text.size();
    while (end > begin && kCBlanks.Contains(text[end - 1]))
    {
        --end;
    }
    return text.substr(begin, end - begin);
}

inline std::string TrimText(const std::string& text)
{
    return std::string(TrimTextView(text));
}

// Scans a quoted text from pos, which lies inside the quotes, for its closing quote; a
// backslash takes the character after it into the text. True with pos on the closing quote.
// False when the text is still open, with pos where a scan of more text must go on: the end,
// or a final backslash whose character is still to come.
inline bool FindClosingQuote(std::string_view text, std::size_t& pos)
{
    static constexpr CharClass quoteOrBackslash{"\"\\"};
    while (TakeCharsOutside(text, pos, quoteOrBackslash), pos < text.size())
    {
        if (text[pos] == '"')
        {
            return true;
        }
        if (pos + 1 >= text.size())
        {
            return false;
        }
        pos += 2;
    }
    pos = text.size();
    return false;
}

// Whether every backslash of a quoted text's contents escapes a double quote or a backslash,
// the only two escapes a DBC text knows.
inline bool HasOnlyQuoteEscapes(std::string_view contents)
{
    for (std::size_t pos = contents.find('\\'); pos != std::string_view::npos;
         pos = contents.find('\\', pos + 2))
    {
        if (pos + 1 >= contents.size() || (contents[pos + 1] != '"' && contents[pos + 1] != '\\'))
        {
            return false;
        }
    }
    return true;
}

// A quoted text's contents with each escaping backslash dropped and the character after it
// kept; a backslash at the very end stays.
inline std::string UnescapeQuotedText(std::string_view contents)
{
    std::string text;
    text.reserve(contents.size());
    std::size_t pos = 0;
    for (std::size_t slash = contents.find('\\');
         slash != std::string_view::npos && slash + 1 < contents.size();
         slash = contents.find('\\', pos))
    {
        text.append(contents.substr(pos, slash - pos));
        text.push_back(contents[slash + 1]);
        pos = slash + 2;
    }
    text.append(contents.substr(pos));
    return text;
}

// Reads a token of the form -?digits(.digits)? whose digits fit 53 bits and whose fraction
// has at most 22 digits, as most reals in a DBC file are: the digits and the power of ten are
// then exact doubles, so one division gives the correctly rounded value, as from_chars does.
// False, with value unchanged, for any other token.
inline bool ParseShortDecimal(std::string_view token, double& value)
{
    static constexpr std::array<double, 23> kPowersOfTen{
        1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    // Nineteen digits always fit 64 bits.
    constexpr std::size_t kMaxDigits = 19;
    const bool negative = !token.empty() && token.front() == '-';
    std::size_t pos = negative ? 1 : 0;
    std::uint64_t digits = 0;
    const auto readDigits = [&]
    {
        const std::size_t begin = pos;
        for (; pos < token.size() && static_cast<unsigned char>(token[pos] - '0') <= 9; ++pos)
        {
            digits = digits * 10 + static_cast<std::uint64_t>(token[pos] - '0');
        }
        return pos - begin;
    };
    const std::size_t integerDigits = readDigits();
    std::size_t fractionDigits = 0;
    if (pos < token.size() && token[pos] == '.')
    {
        ++pos;
        fractionDigits = readDigits();
    }
    const std::size_t digitCount = integerDigits + fractionDigits;
    if (pos != token.size() || digitCount == 0 || digitCount > kMaxDigits ||
        digits > (std::uint64_t{1} << 53) || fractionDigits >= kPowersOfTen.size())
    {
        return false;
    }
    const double magnitude = static_cast<double>(digits) / kPowersOfTen[fractionDigits];
    value = negative ? -magnitude : magnitude;
    return true;
}

// Reads a number over the whole token, without regard to any locale: false when the token
// is empty, holds anything else or its value does not fit.
template <typename Number>
[[nodiscard]] bool ParseWholeNumber(std::string_view token, Number& value)
{
    if constexpr (std::is_same_v<Number, double>)
    {
        if (ParseShortDecimal(token, value))
        {
            return true;
        }
    }
    const char* end = token.data() + token.size();
    const auto [stop, error] = std::from_chars(token.data(), end, value);
    return error == std::errc{} && stop == end;
}

// The next word of text from pos on, as formatted extraction from a stream reads it:
// whitespace is what the locale of the given character classification calls so. Empty when
// none is left.
inline std::string_view NextStreamWord(std::string_view text, std::size_t& pos,
                                       const std::ctype<char>& ctype)
{
    std::size_t begin = pos;
    while (begin < text.size() && ctype.is(std::ctype_base::space, text[begin]))
    {
        ++begin;
    }
    std::size_t end = begin;
    while (end < text.size() && !ctype.is(std::ctype_base::space, text[end]))
    {
        ++end;
    }
    pos = end;
    return text.substr(begin, end - begin);
}

// The same with the whitespace of the global locale as it is now.
inline std::string_view NextStreamWord(std::string_view text, std::size_t& pos)
{
    const std::locale locale;
    return NextStreamWord(text, pos, std::use_facet<std::ctype<char>>(locale));
}

} // namespace dbc_detail
