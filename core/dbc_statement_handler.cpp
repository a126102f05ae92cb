#include "dbc_statement_handler.h"

#include "j1939.h"
#include "signal_layout.h"
#include "text_utils.h"

#include <charconv>
#include <cmath>
#include <sstream>
#include <string>
#include <system_error>

namespace
{

// ---------------------------------------------------------------------------
// Field parsers shared by the statement handlers.
// ---------------------------------------------------------------------------

[[noreturn]] void ThrowInvalidField(const char* field, const std::string& text)
{
    throw std::runtime_error(std::string("Invalid ") + field + ": " + text);
}

std::uint32_t ParseDecimal(const std::string& text, std::uint32_t maximum, const char* field)
{
    std::uint32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || stop != end || value > maximum)
    {
        ThrowInvalidField(field, text);
    }
    return value;
}

std::uint32_t ParseCanId(const std::string& text)
{
    const std::uint32_t raw = ParseDecimal(text, 4294967295u, "CAN ID");
    if ((raw & 0x60000000u) != 0)
    {
        throw std::runtime_error("CAN ID exceeds the 29-bit identifier range.");
    }
    return raw;
}

// Bit 31 or a value above the 11-bit range marks an extended identifier.
void NormalizeCanId(std::uint32_t rawCanId, std::uint32_t& normalizedCanId, bool& isExtended)
{
    isExtended = (rawCanId & 0x80000000u) != 0 || rawCanId > 0x7FFu;
    normalizedCanId = rawCanId & 0x1FFFFFFFu;
}

// [+-]?(digits[.digits?]|.digits)([eE][+-]?digits)? over the whole text. Scanned
// by hand: a backtracking regex engine recurses per character and overflows the
// stack on very long tokens.
bool MatchesRealGrammar(const std::string& text)
{
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t pos = 0;
    const auto skipDigits = [&]() {
        const std::size_t start = pos;
        while (pos < text.size() && isDigit(text[pos]))
        {
            ++pos;
        }
        return pos - start;
    };
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
    {
        ++pos;
    }
    const std::size_t integerDigits = skipDigits();
    std::size_t fractionDigits = 0;
    if (pos < text.size() && text[pos] == '.')
    {
        ++pos;
        fractionDigits = skipDigits();
    }
    if (integerDigits == 0 && fractionDigits == 0)
    {
        return false;
    }
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E'))
    {
        ++pos;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
        {
            ++pos;
        }
        if (skipDigits() == 0)
        {
            return false;
        }
    }
    return pos == text.size();
}

bool HasNonZeroMantissaDigit(const std::string& text)
{
    for (const char c : text)
    {
        if (c == 'e' || c == 'E')
        {
            return false;
        }
        if (c >= '1' && c <= '9')
        {
            return true;
        }
    }
    return false;
}

double ParsePhysicalValue(const std::string& text, const char* field)
{
    if (!MatchesRealGrammar(text))
    {
        ThrowInvalidField(field, text);
    }
    const char* begin = text.data() + (text.front() == '+' ? 1 : 0);
    const char* end = text.data() + text.size();
    double value = 0.0;
    const auto [stop, error] = std::from_chars(begin, end, value, std::chars_format::general);
    const bool lostToZero = value == 0.0 && HasNonZeroMantissaDigit(text);
    if (error != std::errc{} || stop != end || !std::isfinite(value) || lostToZero ||
        (value != 0.0 && !std::isnormal(value)))
    {
        ThrowInvalidField(field, text);
    }
    return value;
}

Multiplexing ParseMultiplexingMarker(const std::string& marker)
{
    Multiplexing multiplexing;
    if (marker == "M")
    {
        multiplexing.role = MultiplexRole::Selector;
        return multiplexing;
    }
    if (marker.empty())
    {
        return multiplexing;
    }
    if (marker.front() != 'm')
    {
        throw std::runtime_error("Unsupported multiplexing marker.");
    }
    const char* begin = marker.data() + 1;
    const char* end = marker.data() + marker.size();
    const auto [stop, error] = std::from_chars(begin, end, multiplexing.value);
    if (begin == end || error != std::errc{} || stop != end)
    {
        throw std::runtime_error("Invalid or unsupported multiplexing marker.");
    }
    multiplexing.role = MultiplexRole::Branch;
    return multiplexing;
}

std::vector<std::string> SplitReceivers(const std::string& text)
{
    std::vector<std::string> receivers;
    std::size_t begin = 0;
    while (begin <= text.size())
    {
        std::size_t comma = text.find(',', begin);
        if (comma == std::string::npos)
        {
            comma = text.size();
        }
        std::string name = dbc_detail::TrimText(text.substr(begin, comma - begin));
        if (!name.empty())
        {
            receivers.push_back(std::move(name));
        }
        begin = comma + 1;
    }
    return receivers;
}

FrameInfo* FindFrameById(DbcDatabase& database, std::uint32_t canId, bool isExtended)
{
    for (FrameInfo& frame : database.frames)
    {
        if (frame.canId == canId && frame.isExtended == isExtended)
        {
            return &frame;
        }
    }
    return nullptr;
}

SignalInfo* FindSignalByName(FrameInfo& frame, const std::string& signalName)
{
    for (SignalInfo& signal : frame.signals)
    {
        if (signal.name == signalName)
        {
            return &signal;
        }
    }
    return nullptr;
}

} // namespace

DbcDiagnosticError::DbcDiagnosticError(DbcDiagnosticCode code, const std::string& filePath,
                                       std::size_t lineNumber, const std::string& message)
    : std::runtime_error(filePath + ":" + std::to_string(lineNumber) + ": " + message),
      diagnostic{DbcDiagnosticSeverity::Error, code, filePath, lineNumber, message}
{
}

// ---------------------------------------------------------------------------
// BEGIN dispatcher, header, frame and signal statements, multiplexing
// ---------------------------------------------------------------------------

// END dispatcher, header, frame and signal statements, multiplexing

// ---------------------------------------------------------------------------
// BEGIN comment and value-description statements
// ---------------------------------------------------------------------------

// Nothing is pending until the CM_ and VAL_ handlers are registered.
void DbcParseContext::ResolveComments(const std::string&) {}

void DbcParseContext::ResolveValueDescriptions(const std::string&) {}

// END comment and value-description statements
