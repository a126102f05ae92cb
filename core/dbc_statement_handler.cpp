#include "dbc_statement_handler.h"

#include "j1939.h"
#include "signal_layout.h"
#include "text_utils.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace
{

// ---------------------------------------------------------------------------
// Field parsers shared by the statement handlers.
// ---------------------------------------------------------------------------

// Word boundaries of statement fields: the blanks of the classic locale, whatever
// the global locale says.
bool IsFieldBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void SkipFieldBlanks(std::string_view text, std::size_t& pos)
{
    while (pos < text.size() && IsFieldBlank(text[pos]))
    {
        ++pos;
    }
}

// The next word of text from pos on, skipping blanks before it; empty when none is left.
std::string_view NextWord(std::string_view text, std::size_t& pos)
{
    SkipFieldBlanks(text, pos);
    const std::size_t begin = pos;
    while (pos < text.size() && !IsFieldBlank(text[pos]))
    {
        ++pos;
    }
    return text.substr(begin, pos - begin);
}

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
    const auto isDigit = [](char c)
    {
        return c >= '0' && c <= '9';
    };
    std::size_t pos = 0;
    const auto skipDigits = [&]()
    {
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
// Dispatcher, header, frame and signal statements, multiplexing validation
// ---------------------------------------------------------------------------

DbcStatementDispatcher::DbcStatementDispatcher()
{
    RegisterType<DbcHeaderHandler>("VERSION");
    RegisterType<DbcHeaderHandler>("NS_");
    RegisterType<DbcHeaderHandler>("NS_:");
    RegisterType<DbcHeaderHandler>("BS_");
    RegisterType<DbcHeaderHandler>("BS_:");
    RegisterType<DbcHeaderHandler>("BU_");
    RegisterType<DbcHeaderHandler>("BU_:");
    RegisterType<DbcUnsupportedMultiplexingHandler>("SG_MUL_VAL_");
    RegisterType<DbcFrameHandler>("BO_");
    RegisterType<DbcSignalHandler>("SG_");
    RegisterType<DbcCommentHandler>("CM_");
    RegisterType<DbcValueDescriptionHandler>("VAL_");
    RegisterType<DbcAttributeHandler>("BA_DEF_");
    RegisterType<DbcAttributeHandler>("BA_DEF_DEF_");
    RegisterType<DbcAttributeHandler>("BA_");
}

bool DbcStatementDispatcher::Dispatch(const std::string& line, DbcParseContext& context) const
{
    std::size_t pos = 0;
    const auto handler = m_handlers.find(std::string(dbc_detail::NextStreamWord(line, pos)));
    if (handler == m_handlers.end())
    {
        return false;
    }
    handler->second->Handle(line, context);
    return true;
}

void DbcHeaderHandler::Handle(const std::string&, DbcParseContext&) const {}

void DbcUnsupportedMultiplexingHandler::Handle(const std::string&, DbcParseContext&) const
{
    throw std::runtime_error("Extended and nested multiplexing are unsupported.");
}

FrameInfo DbcFrameHandler::ParseFrameLine(const std::string& line)
{
    std::size_t pos = 0;
    const std::string_view keyword = NextWord(line, pos);
    const std::string_view idToken = NextWord(line, pos);
    if (keyword != "BO_" || idToken.empty())
    {
        throw std::runtime_error("Missing CAN ID in frame definition.");
    }
    const std::uint32_t rawCanId = ParseCanId(std::string(idToken));

    const std::size_t colon = line.find(':', pos);
    if (colon == std::string::npos)
    {
        throw std::runtime_error("Missing ':' in frame definition.");
    }
    const std::string_view namePart = std::string_view(line).substr(pos, colon - pos);
    std::size_t namePos = 0;
    const std::string_view name = NextWord(namePart, namePos);
    if (name.empty() || !NextWord(namePart, namePos).empty())
    {
        throw std::runtime_error("Missing or invalid frame name.");
    }

    pos = colon + 1;
    const std::string_view dlcToken = NextWord(line, pos);
    if (dlcToken.empty())
    {
        throw std::runtime_error("Missing payload length in frame definition.");
    }
    const std::uint32_t dlc = ParseDecimal(std::string(dlcToken), 255u, "payload length");

    const std::string_view transmitter = NextWord(line, pos);
    if (transmitter.empty())
    {
        throw std::runtime_error("Missing transmitter in frame definition.");
    }
    const std::string_view trailing = NextWord(line, pos);
    if (!trailing.empty())
    {
        throw std::runtime_error("Unexpected trailing field in frame definition: " +
                                 std::string(trailing));
    }

    FrameInfo frame;
    frame.name = std::string(name);
    frame.dlc = static_cast<std::uint8_t>(dlc);
    frame.transmitter = std::string(transmitter);
    NormalizeCanId(rawCanId, frame.canId, frame.isExtended);
    return frame;
}

void DbcFrameHandler::Handle(const std::string& line, DbcParseContext& context) const
{
    FrameInfo frame = ParseFrameLine(line);
    if (context.enableJ1939 && frame.isExtended)
    {
        frame.hasPgn = true;
        frame.pgn = ExtractJ1939Pgn(frame.canId);
    }
    if (FindFrameById(context.database, frame.canId, frame.isExtended) != nullptr)
    {
        throw std::runtime_error(std::string("Duplicate ") +
                                 (frame.isExtended ? "extended" : "standard") +
                                 " frame CAN ID: " + std::to_string(frame.canId));
    }
    // Open the frame's line list first so that a failure leaves the context as it was.
    context.signalLines.emplace_back();
    try
    {
        context.database.frames.push_back(std::move(frame));
    }
    catch (...)
    {
        context.signalLines.pop_back();
        throw;
    }
    context.currentFrame = &context.database.frames.back();
}

namespace
{

// Groups of the SG_ grammar, [0] being the whole statement.
using SignalGroups = std::array<std::string_view, 12>;

// Matches the whole statement against the SG_ grammar
//   ^SG_[ \t]+([^:]+):[ \t]*([^| \t]+)[ \t]*\|[ \t]*([^@ \t]+)[ \t]*@[ \t]*([01])([+-])
//   [ \t]*\([ \t]*([^, \t]+)[ \t]*,[ \t]*([^ )\t]+)[ \t]*\)[ \t]*\[[ \t]*([^| \t]+)[ \t]*\|
//   [ \t]*([^\] \t]+)[ \t]*\][ \t]*"([^"\r\n]*)"[ \t]+([^ \t,]+(?:[ \t]*,[ \t]*[^ \t,]+)*)[ \t]*$
// and yields the same groups. Scanned by hand because a backtracking regex engine
// recurses per character and overflows the stack on very long statements. Every
// group but the first is delimited by characters it cannot hold, so each is the
// longest run of its characters; group 1 ends at the first ':'.
class SignalSyntaxScanner
{
public:
    explicit SignalSyntaxScanner(std::string_view text) : m_text(text) {}

    bool Match(SignalGroups& groups)
    {
        groups[0] = m_text;
        if (!Literal("SG_"))
        {
            return false;
        }
        const std::size_t blanks = SkipBlanks();
        if (blanks == 0)
        {
            return false;
        }
        const std::size_t colon = m_text.find(':', m_pos);
        if (colon == std::string_view::npos)
        {
            return false;
        }
        if (colon == m_pos)
        {
            // [ \t]+ gives its last blank back to ([^:]+).
            if (blanks < 2)
            {
                return false;
            }
            --m_pos;
        }
        groups[1] = m_text.substr(m_pos, colon - m_pos);
        m_pos = colon + 1;

        return Delimited(groups[2], "| \t", '|') && Delimited(groups[3], "@ \t", '@') &&
               ByteOrderAndSign(groups) && Literal("(", true) &&
               Delimited(groups[6], ", \t", ',') && Delimited(groups[7], " )\t", ')') &&
               Literal("[", true) && Delimited(groups[8], "| \t", '|') &&
               Delimited(groups[9], "] \t", ']') && Unit(groups[10]) && Receivers(groups[11]);
    }

private:
    static bool IsBlank(char c) { return c == ' ' || c == '\t'; }

    std::size_t SkipBlanks()
    {
        const std::size_t start = m_pos;
        while (m_pos < m_text.size() && IsBlank(m_text[m_pos]))
        {
            ++m_pos;
        }
        return m_pos - start;
    }

    bool Literal(std::string_view literal, bool blanksBefore = false)
    {
        if (blanksBefore)
        {
            SkipBlanks();
        }
        if (m_text.substr(m_pos, literal.size()) != literal)
        {
            return false;
        }
        m_pos += literal.size();
        return true;
    }

    // The longest non-empty run of characters outside excluded, then the delimiter;
    // blanks are allowed around the run.
    bool Run(std::string_view& group, std::string_view excluded)
    {
        const std::size_t start = m_pos;
        while (m_pos < m_text.size() && excluded.find(m_text[m_pos]) == std::string_view::npos)
        {
            ++m_pos;
        }
        group = m_text.substr(start, m_pos - start);
        return !group.empty();
    }

    bool Delimited(std::string_view& group, std::string_view excluded, char delimiter)
    {
        SkipBlanks();
        if (!Run(group, excluded))
        {
            return false;
        }
        SkipBlanks();
        return Literal(std::string_view(&delimiter, 1));
    }

    bool ByteOrderAndSign(SignalGroups& groups)
    {
        SkipBlanks();
        if (m_pos + 2 > m_text.size())
        {
            return false;
        }
        const char order = m_text[m_pos];
        const char sign = m_text[m_pos + 1];
        if ((order != '0' && order != '1') || (sign != '+' && sign != '-'))
        {
            return false;
        }
        groups[4] = m_text.substr(m_pos, 1);
        groups[5] = m_text.substr(m_pos + 1, 1);
        m_pos += 2;
        return true;
    }

    bool Unit(std::string_view& group)
    {
        if (!Literal("\"", true))
        {
            return false;
        }
        const std::size_t start = m_pos;
        while (m_pos < m_text.size() && m_text[m_pos] != '"' && m_text[m_pos] != '\r' &&
               m_text[m_pos] != '\n')
        {
            ++m_pos;
        }
        group = m_text.substr(start, m_pos - start);
        return Literal("\"");
    }

    bool Receivers(std::string_view& group)
    {
        if (SkipBlanks() == 0)
        {
            return false;
        }
        const std::size_t start = m_pos;
        std::string_view name;
        if (!Run(name, " \t,"))
        {
            return false;
        }
        std::size_t end = m_pos;
        while (true)
        {
            SkipBlanks();
            if (!Literal(","))
            {
                break;
            }
            SkipBlanks();
            if (!Run(name, " \t,"))
            {
                return false;
            }
            end = m_pos;
        }
        group = m_text.substr(start, end - start);
        return m_pos == m_text.size();
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
};

} // namespace

SignalInfo DbcSignalHandler::ParseSignalLine(const std::string& line)
{
    enum Field : std::uint32_t
    {
        NameAndMarker = 1,
        StartBit = 2,
        BitLength = 3,
        ByteOrder = 4,
        Signedness = 5,
        Factor = 6,
        Offset = 7,
        Minimum = 8,
        Maximum = 9,
        Unit = 10,
        Receivers = 11,
    };

    SignalGroups fields;
    if (!SignalSyntaxScanner(line).Match(fields))
    {
        throw std::runtime_error("Malformed or unsupported SG_ signal definition.");
    }

    SignalInfo signal;
    std::size_t pos = 0;
    const std::string_view name = NextWord(fields[NameAndMarker], pos);
    const std::string_view marker = NextWord(fields[NameAndMarker], pos);
    if (name.empty() || !NextWord(fields[NameAndMarker], pos).empty())
    {
        throw std::runtime_error("Invalid signal name or multiplexing marker.");
    }
    signal.name = std::string(name);
    signal.multiplexing = ParseMultiplexingMarker(std::string(marker));

    signal.startBit = ParseDecimal(std::string(fields[StartBit]), 4294967295u, "signal start bit");
    signal.length = ParseDecimal(std::string(fields[BitLength]), 64u, "signal length");
    if (signal.length == 0)
    {
        throw std::runtime_error("Signal length must be within 1..64 bits.");
    }
    signal.isLittleEndian = fields[ByteOrder] == "1";
    signal.isSigned = fields[Signedness] == "-";

    signal.factor = ParsePhysicalValue(std::string(fields[Factor]), "signal factor");
    signal.offset = ParsePhysicalValue(std::string(fields[Offset]), "signal offset");
    signal.minimum = ParsePhysicalValue(std::string(fields[Minimum]), "signal minimum");
    signal.maximum = ParsePhysicalValue(std::string(fields[Maximum]), "signal maximum");
    if (signal.minimum > signal.maximum)
    {
        throw std::runtime_error("Signal minimum exceeds maximum.");
    }

    signal.unit = std::string(fields[Unit]);
    signal.receivers = SplitReceivers(std::string(fields[Receivers]));
    return signal;
}

void DbcSignalHandler::Handle(const std::string& line, DbcParseContext& context) const
{
    FrameInfo* frame = context.currentFrame;
    if (frame == nullptr)
    {
        throw std::runtime_error("Signal found before any frame definition.");
    }
    SignalInfo signal = ParseSignalLine(line);
    if (FindSignalByName(*frame, signal.name) != nullptr)
    {
        throw std::runtime_error("Duplicate signal name '" + signal.name + "' in frame '" +
                                 frame->name + "'.");
    }
    if (!IsValidSignalLayout(signal.startBit, signal.length, signal.isLittleEndian, frame->dlc))
    {
        throw std::runtime_error("Signal exceeds the frame payload length.");
    }
    std::vector<std::size_t>& lines = context.signalLines.back();
    lines.push_back(context.lineNumber);
    try
    {
        frame->signals.push_back(std::move(signal));
    }
    catch (...)
    {
        lines.pop_back();
        throw;
    }
}

namespace
{

const char* const kOverlapMessage =
    "Signals overlap without mutually exclusive multiplexing conditions.";

// A context built from the model alone has no signal lines; such reports name line 0.
std::size_t SignalLine(const std::vector<std::size_t>& lines, std::size_t index)
{
    return index < lines.size() ? lines[index] : 0;
}

const SignalInfo* FindSelector(const FrameInfo& frame, const std::vector<std::size_t>& lines,
                               const std::string& filePath)
{
    const SignalInfo* selector = nullptr;
    for (std::size_t i = 0; i < frame.signals.size(); ++i)
    {
        const SignalInfo& signal = frame.signals[i];
        if (signal.multiplexing.role != MultiplexRole::Selector)
        {
            continue;
        }
        if (selector != nullptr || signal.isSigned)
        {
            throw DbcDiagnosticError(DbcDiagnosticCode::InvalidMultiplexing, filePath,
                                     SignalLine(lines, i),
                                     "Multiplexing requires one unsigned selector per frame.");
        }
        selector = &signal;
    }
    return selector;
}

std::string ValidateBranch(const SignalInfo& signal, const SignalInfo* selector)
{
    if (signal.multiplexing.role != MultiplexRole::Branch)
    {
        return {};
    }
    if (selector == nullptr)
    {
        return "Multiplexed branch has no selector.";
    }
    if (selector->length <= 63 &&
        signal.multiplexing.value >= (std::uint64_t{1} << selector->length))
    {
        return "Branch value exceeds selector raw range.";
    }
    return {};
}

bool AreMutuallyExclusive(const SignalInfo& first, const SignalInfo& second)
{
    return first.multiplexing.role == MultiplexRole::Branch &&
           second.multiplexing.role == MultiplexRole::Branch &&
           first.multiplexing.value != second.multiplexing.value;
}

std::uint64_t NextSignalBit(std::uint64_t bit, bool isLittleEndian)
{
    if (isLittleEndian)
    {
        return bit + 1;
    }
    return bit % 8 != 0 ? bit - 1 : bit + 15;
}

std::vector<std::uint64_t> SignalBits(const SignalInfo& signal)
{
    std::vector<std::uint64_t> bits;
    bits.reserve(signal.length);
    std::uint64_t bit = signal.startBit;
    for (std::uint32_t i = 0; i < signal.length; ++i)
    {
        bits.push_back(bit);
        bit = NextSignalBit(bit, signal.isLittleEndian);
    }
    return bits;
}

bool SignalsOverlap(const SignalInfo& first, const SignalInfo& second)
{
    const std::vector<std::uint64_t> firstBits = SignalBits(first);
    const std::vector<std::uint64_t> secondBits = SignalBits(second);
    for (const std::uint64_t bit : firstBits)
    {
        for (const std::uint64_t other : secondBits)
        {
            if (bit == other)
            {
                return true;
            }
        }
    }
    return false;
}

} // namespace

void DbcParseContext::ValidateMultiplexing(const std::string& filePath) const
{
    static const std::vector<std::size_t> noLines;
    for (std::size_t f = 0; f < database.frames.size(); ++f)
    {
        const FrameInfo& frame = database.frames[f];
        const std::vector<std::size_t>& lines = f < signalLines.size() ? signalLines[f] : noLines;
        const SignalInfo* selector = FindSelector(frame, lines, filePath);
        for (std::size_t j = 0; j < frame.signals.size(); ++j)
        {
            const SignalInfo& signal = frame.signals[j];
            std::string message = ValidateBranch(signal, selector);
            for (std::size_t i = 0; message.empty() && i < j; ++i)
            {
                if (!AreMutuallyExclusive(signal, frame.signals[i]) &&
                    SignalsOverlap(signal, frame.signals[i]))
                {
                    message = kOverlapMessage;
                }
            }
            if (!message.empty())
            {
                throw DbcDiagnosticError(DbcDiagnosticCode::InvalidMultiplexing, filePath,
                                         SignalLine(lines, j), message);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Comment and value-description statements
// ---------------------------------------------------------------------------

namespace
{

// Scans like the reader gathers CM_ lines: false when the first quoted text never
// closes, in which case the reader has taken every remaining line of the file.
bool FirstQuoteCloses(std::string_view text)
{
    std::size_t pos = text.find('"');
    if (pos == std::string_view::npos)
    {
        return true;
    }
    while ((pos = text.find_first_of("\"\\", pos + 1)) != std::string_view::npos)
    {
        if (text[pos] == '"')
        {
            return true;
        }
        ++pos; // the escaped character
    }
    return false;
}

// Reads the text after an opening quote up to its closing quote, leaving pos behind it.
std::string ReadCommentText(std::string_view text, std::size_t& pos)
{
    std::string comment;
    while (true)
    {
        const std::size_t special = text.find_first_of("\"\\", pos);
        if (special == std::string_view::npos)
        {
            throw std::runtime_error("Unterminated CM_ comment.");
        }
        comment.append(text.substr(pos, special - pos));
        if (text[special] == '"')
        {
            pos = special + 1;
            return comment;
        }
        if (special + 1 >= text.size() || (text[special + 1] != '"' && text[special + 1] != '\\'))
        {
            throw std::runtime_error("Invalid escape in CM_ statement.");
        }
        comment.push_back(text[special + 1]);
        pos = special + 2;
    }
}

bool IsPairBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Moves pos over blanks and tabs; false when there were none.
bool SkipPairBlanks(std::string_view text, std::size_t& pos)
{
    const std::size_t begin = pos;
    while (pos < text.size() && IsPairBlank(text[pos]))
    {
        ++pos;
    }
    return pos > begin;
}

struct ValueHeader
{
    std::string_view identifier;
    std::string_view signalName;
    std::string_view pairs;
};

// Accepts exactly the texts of ^VAL_[ \t]+([^ \t]+)[ \t]+([^ \t;]+)[ \t]+(.*)$ with
// the same groups. Scanned by hand: std::regex recurses per character and
// overflows the stack on long statements.
std::optional<ValueHeader> MatchValueHeader(std::string_view text)
{
    constexpr std::string_view keyword = "VAL_";
    if (!text.starts_with(keyword))
    {
        return std::nullopt;
    }
    std::size_t pos = keyword.size();
    ValueHeader header;
    if (!SkipPairBlanks(text, pos))
    {
        return std::nullopt;
    }
    std::size_t begin = pos;
    while (pos < text.size() && !IsPairBlank(text[pos]))
    {
        ++pos;
    }
    header.identifier = text.substr(begin, pos - begin);
    if (header.identifier.empty() || !SkipPairBlanks(text, pos))
    {
        return std::nullopt;
    }
    begin = pos;
    while (pos < text.size() && !IsPairBlank(text[pos]) && text[pos] != ';')
    {
        ++pos;
    }
    header.signalName = text.substr(begin, pos - begin);
    if (header.signalName.empty() || !SkipPairBlanks(text, pos))
    {
        return std::nullopt;
    }
    header.pairs = text.substr(pos);
    if (header.pairs.find_first_of("\r\n") != std::string_view::npos)
    {
        return std::nullopt; // '.' matches neither
    }
    return header;
}

struct ValuePair
{
    std::string_view value;
    std::string_view description; // between the quotes, escapes unresolved
    std::size_t length = 0;       // value text through closing quote
};

// Accepts exactly the prefixes of ^([^ \t]+)[ \t]+"((?:[^"\\]|\\["\\])*)" with the
// same groups, scanned by hand for the same reason as the header.
std::optional<ValuePair> MatchValuePair(std::string_view text)
{
    ValuePair pair;
    std::size_t pos = 0;
    while (pos < text.size() && !IsPairBlank(text[pos]))
    {
        ++pos;
    }
    pair.value = text.substr(0, pos);
    if (pair.value.empty() || !SkipPairBlanks(text, pos) || pos >= text.size() || text[pos] != '"')
    {
        return std::nullopt;
    }
    const std::size_t begin = ++pos;
    while ((pos = text.find_first_of("\"\\", pos)) != std::string_view::npos)
    {
        if (text[pos] == '"')
        {
            pair.description = text.substr(begin, pos - begin);
            pair.length = pos + 1;
            return pair;
        }
        if (pos + 1 >= text.size() || (text[pos + 1] != '"' && text[pos + 1] != '\\'))
        {
            return std::nullopt;
        }
        pos += 2;
    }
    return std::nullopt;
}

RawSignalValue ParseValueKey(std::string_view text)
{
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    if (!text.empty() && text.front() == '-')
    {
        std::int64_t value = 0;
        const auto [stop, error] = std::from_chars(begin, end, value);
        // from_chars takes "-" followed by digits only, so a second sign fails here
        if (error == std::errc{} && stop == end)
        {
            return NormalizeValueKey(value);
        }
    }
    else if (!text.empty())
    {
        std::uint64_t value = 0;
        const auto [stop, error] = std::from_chars(begin, end, value);
        if (error == std::errc{} && stop == end)
        {
            return value;
        }
    }
    throw std::runtime_error("Invalid VAL_ integer: " + std::string(text));
}

std::string UnescapeDescription(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size(); ++pos)
    {
        if (text[pos] == '\\' && pos + 1 < text.size())
        {
            ++pos;
        }
        result.push_back(text[pos]);
    }
    return result;
}

FrameInfo& FindUniqueFrame(DbcDatabase& database, std::uint32_t canId, bool isExtended)
{
    FrameInfo* found = nullptr;
    for (FrameInfo& frame : database.frames)
    {
        if (frame.canId == canId && frame.isExtended == isExtended)
        {
            if (found != nullptr)
            {
                throw std::runtime_error("Ambiguous VAL_ frame reference.");
            }
            found = &frame;
        }
    }
    if (found == nullptr)
    {
        throw std::runtime_error("Unresolved VAL_ frame reference.");
    }
    return *found;
}

SignalInfo& FindUniqueSignal(FrameInfo& frame, const std::string& signalName)
{
    SignalInfo* found = nullptr;
    for (SignalInfo& signal : frame.signals)
    {
        if (signal.name == signalName)
        {
            if (found != nullptr)
            {
                throw std::runtime_error("Ambiguous VAL_ signal reference: " + signalName);
            }
            found = &signal;
        }
    }
    if (found == nullptr)
    {
        throw std::runtime_error("Unresolved VAL_ signal reference: " + signalName);
    }
    return *found;
}

} // namespace

void DbcCommentHandler::Handle(const std::string& line, DbcParseContext& context) const
{
    const std::string_view text = line;
    std::size_t pos = 0;
    if (NextWord(text, pos) != "CM_")
    {
        return;
    }
    const std::string_view target = NextWord(text, pos);
    if (target != "BO_" && target != "SG_")
    {
        // Other comment forms have no effect, but an open quote has swallowed the
        // rest of the file and must not pass as success.
        if (!FirstQuoteCloses(text))
        {
            throw std::runtime_error("Unterminated CM_ comment.");
        }
        return;
    }

    PendingComment pending{};
    pending.isSignal = target == "SG_";
    pending.lineNumber = context.lineNumber;
    const std::string_view identifier = NextWord(text, pos);
    if (identifier.empty())
    {
        throw std::runtime_error("Missing CAN ID in CM_ statement.");
    }
    NormalizeCanId(ParseCanId(std::string(identifier)), pending.canId, pending.isExtended);
    if (pending.isSignal)
    {
        const std::string_view name = NextWord(text, pos);
        if (name.empty() || name.find_first_of("\";") != std::string_view::npos)
        {
            throw std::runtime_error("Missing or invalid signal name in CM_ statement.");
        }
        pending.signalName = name;
    }
    SkipFieldBlanks(text, pos);
    if (pos >= text.size() || text[pos] != '"')
    {
        throw std::runtime_error("Missing opening quote in CM_ statement.");
    }
    ++pos;
    pending.comment = ReadCommentText(text, pos);
    SkipFieldBlanks(text, pos);
    if (pos >= text.size() || text[pos] != ';')
    {
        throw std::runtime_error("Missing semicolon in CM_ statement.");
    }
    ++pos;
    SkipFieldBlanks(text, pos);
    if (pos < text.size())
    {
        throw std::runtime_error("Unexpected trailing text in CM_ statement.");
    }
    context.pendingComments.push_back(std::move(pending));
}

void DbcParseContext::ResolveComments(const std::string& filePath)
{
    for (const PendingComment& pending : pendingComments)
    {
        FrameInfo* frame = FindFrameById(database, pending.canId, pending.isExtended);
        if (frame == nullptr)
        {
            throw DbcDiagnosticError(DbcDiagnosticCode::InvalidStatement, filePath,
                                     pending.lineNumber, "Unresolved CM_ frame reference.");
        }
        if (!pending.isSignal)
        {
            frame->comment = pending.comment;
            continue;
        }
        SignalInfo* signal = FindSignalByName(*frame, pending.signalName);
        if (signal == nullptr)
        {
            throw DbcDiagnosticError(DbcDiagnosticCode::InvalidStatement, filePath,
                                     pending.lineNumber,
                                     "Unresolved CM_ signal reference: " + pending.signalName);
        }
        signal->comment = pending.comment;
    }
}

void DbcValueDescriptionHandler::Handle(const std::string& line, DbcParseContext& context) const
{
    const std::optional<ValueHeader> header = MatchValueHeader(line);
    if (!header)
    {
        throw std::runtime_error("Malformed or unsupported VAL_ statement.");
    }
    const std::uint32_t rawCanId =
        ParseDecimal(std::string(header->identifier), 4294967295u, "VAL_ CAN ID");
    if ((rawCanId & 0x60000000u) != 0)
    {
        throw std::runtime_error("VAL_ CAN ID exceeds the 29-bit identifier range.");
    }

    PendingValueDescriptions pending{};
    NormalizeCanId(rawCanId, pending.canId, pending.isExtended);
    pending.signalName = header->signalName;
    pending.lineNumber = context.lineNumber;
    // Pairs are consumed by moving the front of a view, never by copying the rest.
    std::string_view pairs = header->pairs;
    while (pairs != ";")
    {
        const std::optional<ValuePair> pair = MatchValuePair(pairs);
        if (!pair)
        {
            throw std::runtime_error("Malformed VAL_ value/description pair or missing semicolon.");
        }
        const RawSignalValue key = ParseValueKey(pair->value);
        if (!pending.descriptions.try_emplace(key, UnescapeDescription(pair->description)).second)
        {
            throw std::runtime_error("Duplicate VAL_ value key: " + std::string(pair->value));
        }
        pairs.remove_prefix(pair->length);
        if (!pairs.empty() && pairs.front() != ';' && !IsPairBlank(pairs.front()))
        {
            throw std::runtime_error("Missing whitespace between VAL_ pairs.");
        }
        pairs = dbc_detail::TrimTextView(pairs);
    }
    if (pending.descriptions.empty())
    {
        throw std::runtime_error("VAL_ requires at least one value/description pair.");
    }
    context.pendingValues.push_back(std::move(pending));
}

void DbcParseContext::ResolveValueDescriptions(const std::string& filePath)
{
    for (const PendingValueDescriptions& pending : pendingValues)
    {
        try
        {
            SignalInfo& signal = FindUniqueSignal(
                FindUniqueFrame(database, pending.canId, pending.isExtended), pending.signalName);
            for (const auto& [key, description] : pending.descriptions)
            {
                if (!signal.valueDescriptions.emplace(key, description).second)
                {
                    throw std::runtime_error("Duplicate VAL_ value key for signal: " +
                                             pending.signalName);
                }
            }
        }
        catch (const std::exception& error)
        {
            throw DbcDiagnosticError(DbcDiagnosticCode::InvalidValueDescription, filePath,
                                     pending.lineNumber, error.what());
        }
    }
}
