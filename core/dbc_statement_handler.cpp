// The statements of a DBC file and their fields, in this order: the field parsers and the
// look-ups of frames and signals that several statements share; the dispatcher and the header
// statements; the frame statement BO_; the signal statement SG_; the multiplexing check after
// the last line; the comment statement CM_ and its resolution; the value-description statement
// VAL_ and its resolution. Each block of file-local helpers stands above the members that use
// it.
//
// The statement grammars are scanned by hand rather than matched with std::regex: its
// backtracking engine recurses once per character and overflows the stack on very long
// statements. Each scanner accepts exactly the texts of the expression it names and yields the
// same groups.

#include "dbc_statement_handler.h"

#include "definition_key.h"
#include "j1939.h"
#include "multiplexing.h"
#include "signal_layout.h"
#include "text_utils.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

using dbc_detail::CharClass;
using dbc_detail::kCBlanks;
using dbc_detail::kSpaceOrTab;
using dbc_detail::NextWord;
using dbc_detail::NormalizeCanId;
using dbc_detail::ParseWholeNumber;
using dbc_detail::SkipChars;
using dbc_detail::TakeCharsOutside;

namespace
{

[[noreturn]] void ThrowInvalidField(const char* field, std::string_view text)
{
    throw std::runtime_error(std::string("Invalid ") + field + ": " + std::string(text));
}

std::uint32_t ParseDecimal(std::string_view text, std::uint32_t maximum, const char* field)
{
    std::uint32_t value = 0;
    if (!ParseWholeNumber(text, value) || value > maximum)
    {
        ThrowInvalidField(field, text);
    }
    return value;
}

bool HasReservedCanIdBits(std::uint32_t rawCanId)
{
    return (rawCanId & dbc_detail::kReservedCanIdBits) != 0;
}

std::uint32_t ParseCanId(std::string_view text)
{
    const std::uint32_t raw = ParseDecimal(text, dbc_detail::kMaxDbcCanId, "CAN ID");
    if (HasReservedCanIdBits(raw))
    {
        throw std::runtime_error("CAN ID exceeds the 29-bit identifier range.");
    }
    return raw;
}

// Moves pos over the decimal digits; returns how many it passed.
std::size_t SkipDigits(std::string_view text, std::size_t& pos)
{
    static constexpr CharClass digits{"0123456789"};
    return SkipChars(text, pos, digits);
}

// Moves pos over one character of the set, if it stands there.
void SkipOneOf(std::string_view text, std::size_t& pos, std::string_view chars)
{
    if (pos < text.size() && chars.find(text[pos]) != std::string_view::npos)
    {
        ++pos;
    }
}

// [+-]?(digits[.digits?]|.digits)([eE][+-]?digits)? over the whole text.
bool MatchesRealGrammar(std::string_view text)
{
    std::size_t pos = 0;
    SkipOneOf(text, pos, "+-");
    const std::size_t integerDigits = SkipDigits(text, pos);
    std::size_t fractionDigits = 0;
    if (pos < text.size() && text[pos] == '.')
    {
        ++pos;
        fractionDigits = SkipDigits(text, pos);
    }
    if (integerDigits == 0 && fractionDigits == 0)
    {
        return false;
    }
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E'))
    {
        ++pos;
        SkipOneOf(text, pos, "+-");
        if (SkipDigits(text, pos) == 0)
        {
            return false;
        }
    }
    return pos == text.size();
}

bool HasNonZeroMantissaDigit(std::string_view text)
{
    const std::string_view mantissa = text.substr(0, text.find_first_of("eE"));
    return mantissa.find_first_of("123456789") != std::string_view::npos;
}

double ParsePhysicalValue(std::string_view text, const char* field)
{
    double value = 0.0;
    // A short decimal is of the real grammar and always a normal number or zero.
    if (dbc_detail::ParseShortDecimal(text, value))
    {
        return value;
    }
    if (!MatchesRealGrammar(text))
    {
        ThrowInvalidField(field, text);
    }
    const bool converted = ParseWholeNumber(text.substr(text.front() == '+' ? 1 : 0), value);
    const bool lostToZero = value == 0.0 && HasNonZeroMantissaDigit(text);
    if (!converted || !std::isfinite(value) || lostToZero ||
        (value != 0.0 && !std::isnormal(value)))
    {
        ThrowInvalidField(field, text);
    }
    return value;
}

Multiplexing ParseMultiplexingMarker(std::string_view marker)
{
    Multiplexing multiplexing;
    // Compared as a character: a comparison with a one-character literal is a library call.
    if (marker.size() == 1 && marker.front() == 'M')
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
    if (!ParseWholeNumber(marker.substr(1), multiplexing.value))
    {
        throw std::runtime_error("Invalid or unsupported multiplexing marker.");
    }
    multiplexing.role = MultiplexRole::Branch;
    return multiplexing;
}

// Look-ups of frames by key and of signals by name: the first match in model order, through an
// index so that a parse stays linear in the size of its file.

FrameInfo* FindFrameById(dbc_detail::FrameIndex& index, DbcDatabase& database, std::uint32_t canId,
                         bool isExtended)
{
    return index.Find(database.frames, FrameKey(canId, isExtended)).first;
}

SignalInfo* FindSignalByName(dbc_detail::SignalLookups& lookups, FrameInfo& frame,
                             std::string_view signalName)
{
    return lookups.Find(frame, signalName).first;
}

// The one frame of a key; a second one makes the reference ambiguous.
FrameInfo& FindUniqueFrame(dbc_detail::FrameIndex& index, DbcDatabase& database,
                           std::uint32_t canId, bool isExtended)
{
    const dbc_detail::FrameIndex::Match match =
        index.Find(database.frames, FrameKey(canId, isExtended));
    if (match.ambiguous)
    {
        throw std::runtime_error("Ambiguous VAL_ frame reference.");
    }
    if (match.first == nullptr)
    {
        throw std::runtime_error("Unresolved VAL_ frame reference.");
    }
    return *match.first;
}

SignalInfo& FindUniqueSignal(dbc_detail::SignalLookups& lookups, FrameInfo& frame,
                             const std::string& signalName)
{
    const dbc_detail::SignalIndex::Match match = lookups.Find(frame, signalName);
    if (match.ambiguous)
    {
        throw std::runtime_error("Ambiguous VAL_ signal reference: " + signalName);
    }
    if (match.first == nullptr)
    {
        throw std::runtime_error("Unresolved VAL_ signal reference: " + signalName);
    }
    return *match.first;
}

} // namespace

DbcDiagnosticError::DbcDiagnosticError(DbcDiagnosticCode code, const std::string& filePath,
                                       std::size_t lineNumber, const std::string& message)
    : std::runtime_error(filePath + ":" + std::to_string(lineNumber) + ": " + message),
      diagnostic{DbcDiagnosticSeverity::Error, code, filePath, lineNumber, message}
{
}

void dbc_detail::FrameIndex::CatchUp(const std::vector<FrameInfo>& frames)
{
    if (m_covered > frames.size())
    {
        m_entries.clear();
        m_covered = 0;
    }
    for (; m_covered < frames.size(); ++m_covered)
    {
        const FrameInfo& frame = frames[m_covered];
        const auto [entry, inserted] =
            m_entries.try_emplace(FrameKey(frame.canId, frame.isExtended), Entry{m_covered});
        entry->second.repeated = entry->second.repeated || !inserted;
    }
}

dbc_detail::FrameIndex::Match dbc_detail::FrameIndex::Find(std::vector<FrameInfo>& frames,
                                                           const FrameKey& key)
{
    CatchUp(frames);
    auto entry = m_entries.find(key);
    if (entry != m_entries.end() && !(FrameKey(frames[entry->second.first].canId,
                                               frames[entry->second.first].isExtended) == key))
    {
        // The frames were changed in place: read them again.
        m_entries.clear();
        m_covered = 0;
        CatchUp(frames);
        entry = m_entries.find(key);
    }
    if (entry == m_entries.end())
    {
        return {};
    }
    return {&frames[entry->second.first], entry->second.repeated};
}

namespace
{

// Frames with no more signals than this are searched by a plain scan.
constexpr std::size_t kSignalScanLimit = 16;

} // namespace

bool dbc_detail::SignalIndex::IsScanned(const FrameInfo& frame)
{
    return frame.signals.size() <= kSignalScanLimit;
}

dbc_detail::SignalIndex::Match dbc_detail::SignalIndex::Scan(FrameInfo& frame,
                                                             std::string_view name)
{
    Match match;
    for (SignalInfo& signal : frame.signals)
    {
        // Names in one frame tend to share a long prefix and differ at the end: the last
        // character rules most of them out before a comparison of the whole.
        if (signal.name.size() == name.size() &&
            (name.empty() || signal.name.back() == name.back()) && signal.name == name)
        {
            if (match.first != nullptr)
            {
                match.ambiguous = true;
                break;
            }
            match.first = &signal;
        }
    }
    return match;
}

dbc_detail::SignalIndex::Match dbc_detail::SignalIndex::Find(FrameInfo& frame,
                                                             std::string_view name)
{
    if (IsScanned(frame))
    {
        return Scan(frame, name);
    }
    if (m_frame != &frame || m_covered > frame.signals.size())
    {
        m_signalsByHash.clear();
        m_frame = &frame;
        m_covered = 0;
    }
    const std::hash<std::string_view> hash;
    for (; m_covered < frame.signals.size(); ++m_covered)
    {
        m_signalsByHash.emplace(hash(frame.signals[m_covered].name), m_covered);
    }
    Match match;
    const auto [begin, end] = m_signalsByHash.equal_range(hash(name));
    for (auto candidate = begin; candidate != end; ++candidate)
    {
        SignalInfo& signal = frame.signals[candidate->second];
        if (signal.name != name)
        {
            continue;
        }
        match.ambiguous = match.first != nullptr;
        if (match.first == nullptr || &signal < match.first)
        {
            match.first = &signal;
        }
    }
    return match;
}

dbc_detail::SignalIndex::Match dbc_detail::SignalLookups::Find(FrameInfo& frame,
                                                               std::string_view name)
{
    // Small frames get no index of their own.
    return SignalIndex::IsScanned(frame) ? SignalIndex::Scan(frame, name)
                                         : m_indexes[&frame].Find(frame, name);
}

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
    const auto handler = m_handlers.find(dbc_detail::NextStreamWord(line, pos, *m_ctype));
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
    const std::uint32_t rawCanId = ParseCanId(idToken);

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
    const std::uint32_t dlc = ParseDecimal(dlcToken, 255u, "payload length");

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
    frame.name = name;
    frame.dlc = static_cast<std::uint8_t>(dlc);
    frame.transmitter = transmitter;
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
    if (FindFrameById(context.frameIndex, context.database, frame.canId, frame.isExtended) !=
        nullptr)
    {
        throw std::runtime_error(std::string("Duplicate ") +
                                 (frame.isExtended ? "extended" : "standard") +
                                 " frame CAN ID: " + std::to_string(frame.canId));
    }
    if (context.currentFrame != nullptr && !context.signalLines.empty())
    {
        // The previous frame is complete: give back what its lists reserved for growth, and
        // expect as many signals in this one.
        context.currentFrame->signals.shrink_to_fit();
        context.signalLines.back().shrink_to_fit();
        frame.signals.reserve(context.currentFrame->signals.size());
    }
    // Open the frame's line list first so that a failure leaves the context as it was.
    context.signalLines.emplace_back();
    try
    {
        context.signalLines.back().reserve(frame.signals.capacity());
        context.database.frames.push_back(std::move(frame));
    }
    catch (...)
    {
        context.signalLines.pop_back();
        throw;
    }
    context.currentFrame = &context.database.frames.back();
    context.currentFrameSignals = {};
}

namespace
{

// Groups of the SG_ grammar, [0] being the whole statement.
using SignalGroups = std::array<std::string_view, 12>;

// Matches the whole statement against the SG_ grammar
//   ^SG_[ \t]+([^:]+):[ \t]*([^| \t]+)[ \t]*\|[ \t]*([^@ \t]+)[ \t]*@[ \t]*([01])([+-])
//   [ \t]*\([ \t]*([^, \t]+)[ \t]*,[ \t]*([^ )\t]+)[ \t]*\)[ \t]*\[[ \t]*([^| \t]+)[ \t]*\|
//   [ \t]*([^\] \t]+)[ \t]*\][ \t]*"([^"\r\n]*)"[ \t]+([^ \t,]+(?:[ \t]*,[ \t]*[^ \t,]+)*)[ \t]*$
// Every group but the first is delimited by characters it cannot hold, so each is the
// longest run of its characters; group 1 ends at the first ':'. The receivers of group 11 are
// kept as they pass, trimmed and without empty ones, as a split of the group at its commas
// gives them.
class SignalSyntaxScanner
{
public:
    SignalSyntaxScanner(std::string_view text, std::vector<std::string>& receivers)
        : m_text(text), m_receivers(receivers)
    {
    }

    bool Match(SignalGroups& groups)
    {
        static constexpr CharClass startBitEnd{"| \t"};
        static constexpr CharClass lengthEnd{"@ \t"};
        static constexpr CharClass factorEnd{", \t"};
        static constexpr CharClass offsetEnd{" )\t"};
        static constexpr CharClass minimumEnd{"| \t"};
        static constexpr CharClass maximumEnd{"] \t"};
        groups[0] = m_text;
        return NameAndMarker(groups[1]) && Delimited(groups[2], startBitEnd, '|') &&
               Delimited(groups[3], lengthEnd, '@') && ByteOrderAndSign(groups) &&
               Literal('(', true) && Delimited(groups[6], factorEnd, ',') &&
               Delimited(groups[7], offsetEnd, ')') && Literal('[', true) &&
               Delimited(groups[8], minimumEnd, '|') && Delimited(groups[9], maximumEnd, ']') &&
               Unit(groups[10]) && Receivers(groups[11]);
    }

private:
    std::size_t SkipBlanks() { return SkipChars(m_text, m_pos, kSpaceOrTab); }

    bool Literal(char literal, bool blanksBefore = false)
    {
        if (blanksBefore)
        {
            SkipBlanks();
        }
        if (m_pos >= m_text.size() || m_text[m_pos] != literal)
        {
            return false;
        }
        ++m_pos;
        return true;
    }

    bool NameAndMarker(std::string_view& group)
    {
        constexpr std::string_view keyword = "SG_";
        if (!m_text.starts_with(keyword))
        {
            return false;
        }
        m_pos = keyword.size();
        const std::size_t blanks = SkipBlanks();
        const std::size_t colon = m_text.find(':', m_pos);
        if (blanks == 0 || colon == std::string_view::npos)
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
        group = m_text.substr(m_pos, colon - m_pos);
        m_pos = colon + 1;
        return true;
    }

    // The longest non-empty run of characters outside excluded.
    bool Run(std::string_view& group, const CharClass& excluded)
    {
        group = TakeCharsOutside(m_text, m_pos, excluded);
        return !group.empty();
    }

    // A run with blanks around it, then the delimiter.
    bool Delimited(std::string_view& group, const CharClass& excluded, char delimiter)
    {
        SkipBlanks();
        if (!Run(group, excluded))
        {
            return false;
        }
        SkipBlanks();
        return Literal(delimiter);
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
        static constexpr CharClass unitEnd{"\"\r\n"};
        if (!Literal('"', true))
        {
            return false;
        }
        group = TakeCharsOutside(m_text, m_pos, unitEnd);
        return Literal('"');
    }

    bool Receivers(std::string_view& group)
    {
        static constexpr CharClass nameEnd{" \t,"};
        std::string_view name;
        const std::size_t blanks = SkipBlanks();
        const std::size_t start = m_pos;
        if (blanks == 0 || !Run(name, nameEnd))
        {
            return false;
        }
        // Every comma left separates two names, so the list is reserved once.
        m_receivers.reserve(
            static_cast<std::size_t>(std::count(m_text.begin() + static_cast<std::ptrdiff_t>(m_pos),
                                                m_text.end(), ',')) +
            1);
        KeepReceiver(name);
        std::size_t end = m_pos;
        while (true)
        {
            SkipBlanks();
            if (!Literal(','))
            {
                break;
            }
            SkipBlanks();
            if (!Run(name, nameEnd))
            {
                return false;
            }
            KeepReceiver(name);
            end = m_pos;
        }
        group = m_text.substr(start, end - start);
        return m_pos == m_text.size();
    }

    void KeepReceiver(std::string_view name)
    {
        name = dbc_detail::TrimTextView(name);
        if (!name.empty())
        {
            m_receivers.emplace_back(name);
        }
    }

    std::string_view m_text;
    std::vector<std::string>& m_receivers;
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

    SignalInfo signal;
    SignalGroups fields;
    if (!SignalSyntaxScanner(line, signal.receivers).Match(fields))
    {
        throw std::runtime_error("Malformed or unsupported SG_ signal definition.");
    }

    std::size_t pos = 0;
    const std::string_view name = NextWord(fields[NameAndMarker], pos);
    const std::string_view marker = NextWord(fields[NameAndMarker], pos);
    if (name.empty() || !NextWord(fields[NameAndMarker], pos).empty())
    {
        throw std::runtime_error("Invalid signal name or multiplexing marker.");
    }
    signal.name = name;
    signal.multiplexing = ParseMultiplexingMarker(marker);

    signal.startBit = ParseDecimal(fields[StartBit], dbc_detail::kMaxDbcCanId, "signal start bit");
    signal.length = ParseDecimal(fields[BitLength], 64u, "signal length");
    if (signal.length == 0)
    {
        throw std::runtime_error("Signal length must be within 1..64 bits.");
    }
    // Both groups are one character by the grammar.
    signal.isLittleEndian = fields[ByteOrder].front() == '1';
    signal.isSigned = fields[Signedness].front() == '-';

    signal.factor = ParsePhysicalValue(fields[Factor], "signal factor");
    signal.offset = ParsePhysicalValue(fields[Offset], "signal offset");
    signal.minimum = ParsePhysicalValue(fields[Minimum], "signal minimum");
    signal.maximum = ParsePhysicalValue(fields[Maximum], "signal maximum");
    if (signal.minimum > signal.maximum)
    {
        throw std::runtime_error("Signal minimum exceeds maximum.");
    }

    signal.unit = fields[Unit];
    return signal;
}

void DbcSignalHandler::Handle(const std::string& line, DbcParseContext& context) const
{
    FrameInfo* frame = context.currentFrame;
    if (frame == nullptr)
    {
        throw std::runtime_error("Signal found before any frame definition.");
    }
    // Makes the record in its place in the frame: built from the returned record, which the
    // compiler may then construct there directly instead of moving it.
    struct ParsedSignal
    {
        const std::string& line;
        operator SignalInfo() const { return ParseSignalLine(line); }
    };
    std::vector<SignalInfo>& signals = frame->signals;
    const SignalInfo& signal = signals.emplace_back(ParsedSignal{line});
    try
    {
        if (context.currentFrameSignals.Find(*frame, signal.name).first != &signal)
        {
            throw std::runtime_error("Duplicate signal name '" + signal.name + "' in frame '" +
                                     frame->name + "'.");
        }
        if (!IsValidSignalLayout(signal.startBit, signal.length, signal.isLittleEndian, frame->dlc))
        {
            throw std::runtime_error("Signal exceeds the frame payload length.");
        }
        context.signalLines.back().push_back(context.lineNumber);
    }
    catch (...)
    {
        signals.pop_back();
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

// The message of a branch violation; empty when there is none.
std::string_view ValidateBranch(const SignalInfo& signal, const SignalInfo* selector)
{
    if (signal.multiplexing.role != MultiplexRole::Branch)
    {
        return {};
    }
    if (selector == nullptr)
    {
        return "Multiplexed branch has no selector.";
    }
    if (!dbc_detail::IsBranchValueInRange(signal.multiplexing.value, selector->length))
    {
        return "Branch value exceeds selector raw range.";
    }
    return {};
}

bool AreMutuallyExclusive(const SignalInfo& first, const SignalInfo& second)
{
    return dbc_detail::AreMutuallyExclusive(first.multiplexing, second.multiplexing);
}

std::uint64_t NextSignalBit(std::uint64_t bit, bool isLittleEndian)
{
    if (isLittleEndian)
    {
        return bit + 1;
    }
    return bit % 8 != 0 ? bit - 1 : bit + 15;
}

// The bit numbers of a signal in the order its bits run, held without allocating. A parsed
// signal has at most 64 bits.
struct SignalBitList
{
    std::array<std::uint64_t, 64> bits;
    std::size_t count = 0;
};

SignalBitList SignalBits(const SignalInfo& signal)
{
    SignalBitList list;
    list.count = std::min<std::size_t>(signal.length, list.bits.size());
    std::uint64_t bit = signal.startBit;
    for (std::size_t i = 0; i < list.count; ++i)
    {
        list.bits[i] = bit;
        bit = NextSignalBit(bit, signal.isLittleEndian);
    }
    return list;
}

// The positions a signal covers on the bit axis of its byte order, first and one past the
// last. Each byte order maps its positions to bit numbers one to one, and a position's byte is
// the byte of its bit.
std::pair<std::uint64_t, std::uint64_t> SignalSpan(const SignalInfo& signal)
{
    const std::uint64_t start = SignalStartCoordinate(signal.startBit, signal.isLittleEndian);
    return {start, start + std::min<std::uint64_t>(signal.length, 64)};
}

bool SignalsOverlap(const SignalInfo& first, const SignalInfo& second)
{
    const auto [firstBegin, firstEnd] = SignalSpan(first);
    const auto [secondBegin, secondEnd] = SignalSpan(second);
    if (firstBegin == firstEnd || secondBegin == secondEnd)
    {
        return false;
    }
    if (first.isLittleEndian == second.isLittleEndian)
    {
        // Positions map to bits alike for both signals: the bits meet where the positions do.
        return firstBegin < secondEnd && secondBegin < firstEnd;
    }
    // Bits of different orders can only meet in a byte that both signals touch.
    if ((firstEnd - 1) / 8 < secondBegin / 8 || (secondEnd - 1) / 8 < firstBegin / 8)
    {
        return false;
    }
    const SignalBitList firstBits = SignalBits(first);
    const SignalBitList secondBits = SignalBits(second);
    const auto secondEndBit =
        secondBits.bits.begin() + static_cast<std::ptrdiff_t>(secondBits.count);
    for (std::size_t i = 0; i < firstBits.count; ++i)
    {
        if (std::find(secondBits.bits.begin(), secondEndBit, firstBits.bits[i]) != secondEndBit)
        {
            return true;
        }
    }
    return false;
}

// The payload bit mask of each signal of the frame; false when a signal lies beyond the first
// eight bytes, so that only the pairwise check can judge the frame.
bool FillPayloadMasks(const FrameInfo& frame, std::vector<std::uint64_t>& masks)
{
    masks.clear();
    for (const SignalInfo& signal : frame.signals)
    {
        const std::optional<std::uint64_t> mask =
            dbc_detail::PayloadBitMask(signal.startBit, signal.length, signal.isLittleEndian);
        if (!mask)
        {
            return false;
        }
        masks.push_back(*mask);
    }
    return true;
}

// Whether signal j overlaps an earlier signal of the frame that may be present with it.
// covered is the union of the earlier signals' masks when masks has one per signal.
bool OverlapsEarlierSignal(const FrameInfo& frame, std::size_t j,
                           const std::vector<std::uint64_t>& masks, std::uint64_t covered)
{
    const SignalInfo& signal = frame.signals[j];
    const bool masked = masks.size() == frame.signals.size();
    if (masked && ((covered & masks[j]) == 0 || signal.multiplexing.role != MultiplexRole::Branch))
    {
        // Only two branches can be mutually exclusive.
        return (covered & masks[j]) != 0;
    }
    for (std::size_t i = 0; i < j; ++i)
    {
        const bool overlap =
            masked ? (masks[i] & masks[j]) != 0 : SignalsOverlap(signal, frame.signals[i]);
        if (overlap && !AreMutuallyExclusive(signal, frame.signals[i]))
        {
            return true;
        }
    }
    return false;
}

} // namespace

void DbcParseContext::ValidateMultiplexing(const std::string& filePath) const
{
    static const std::vector<std::size_t> noLines;
    std::vector<std::uint64_t> masks;
    for (std::size_t f = 0; f < database.frames.size(); ++f)
    {
        const FrameInfo& frame = database.frames[f];
        const std::vector<std::size_t>& lines = f < signalLines.size() ? signalLines[f] : noLines;
        const SignalInfo* selector = FindSelector(frame, lines, filePath);
        if (!FillPayloadMasks(frame, masks))
        {
            masks.clear();
        }
        std::uint64_t covered = 0;
        for (std::size_t j = 0; j < frame.signals.size(); ++j)
        {
            std::string_view message = ValidateBranch(frame.signals[j], selector);
            if (message.empty() && OverlapsEarlierSignal(frame, j, masks, covered))
            {
                message = kOverlapMessage;
            }
            if (!message.empty())
            {
                throw DbcDiagnosticError(DbcDiagnosticCode::InvalidMultiplexing, filePath,
                                         SignalLine(lines, j), std::string(message));
            }
            covered |= masks.empty() ? 0 : masks[j];
        }
    }
}

namespace
{

// Scans like the reader gathers CM_ lines: false when the first quoted text never
// closes, in which case the reader has taken every remaining line of the file.
bool FirstQuoteCloses(std::string_view text)
{
    std::size_t pos = text.find('"');
    return pos == std::string_view::npos || dbc_detail::FindClosingQuote(text, ++pos);
}

// Reads the text after an opening quote up to its closing quote, leaving pos behind it.
std::string ReadCommentText(std::string_view text, std::size_t& pos)
{
    const std::size_t begin = pos;
    const bool closed = dbc_detail::FindClosingQuote(text, pos);
    const std::string_view contents = text.substr(begin, closed ? pos - begin : text.npos);
    if (!dbc_detail::HasOnlyQuoteEscapes(contents))
    {
        throw std::runtime_error("Invalid escape in CM_ statement.");
    }
    if (!closed)
    {
        throw std::runtime_error("Unterminated CM_ comment.");
    }
    ++pos;
    return dbc_detail::UnescapeQuotedText(contents);
}

// Moves pos over C-locale blanks, then over the expected character; false when it is not
// there.
bool SkipBlanksTo(std::string_view text, std::size_t& pos, char expected)
{
    SkipChars(text, pos, kCBlanks);
    if (pos >= text.size() || text[pos] != expected)
    {
        return false;
    }
    ++pos;
    return true;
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
    NormalizeCanId(ParseCanId(identifier), pending.canId, pending.isExtended);
    if (pending.isSignal)
    {
        const std::string_view name = NextWord(text, pos);
        if (name.empty() || name.find_first_of("\";") != std::string_view::npos)
        {
            throw std::runtime_error("Missing or invalid signal name in CM_ statement.");
        }
        pending.signalName = name;
    }
    if (!SkipBlanksTo(text, pos, '"'))
    {
        throw std::runtime_error("Missing opening quote in CM_ statement.");
    }
    pending.comment = ReadCommentText(text, pos);
    if (!SkipBlanksTo(text, pos, ';'))
    {
        throw std::runtime_error("Missing semicolon in CM_ statement.");
    }
    SkipChars(text, pos, kCBlanks);
    if (pos < text.size())
    {
        throw std::runtime_error("Unexpected trailing text in CM_ statement.");
    }
    context.pendingComments.push_back(std::move(pending));
}

void DbcParseContext::ResolveComments(const std::string& filePath)
{
    dbc_detail::SignalLookups signalLookups;
    for (const PendingComment& pending : pendingComments)
    {
        FrameInfo* frame = FindFrameById(frameIndex, database, pending.canId, pending.isExtended);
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
        SignalInfo* signal = FindSignalByName(signalLookups, *frame, pending.signalName);
        if (signal == nullptr)
        {
            throw DbcDiagnosticError(DbcDiagnosticCode::InvalidStatement, filePath,
                                     pending.lineNumber,
                                     "Unresolved CM_ signal reference: " + pending.signalName);
        }
        signal->comment = pending.comment;
    }
}

namespace
{

struct ValueHeader
{
    std::string_view identifier;
    std::string_view signalName;
    std::string_view pairs;
};

// Accepts exactly the texts of ^VAL_[ \t]+([^ \t]+)[ \t]+([^ \t;]+)[ \t]+(.*)$ with the same
// groups.
std::optional<ValueHeader> MatchValueHeader(std::string_view text)
{
    static constexpr CharClass nameEnd{" \t;"};
    constexpr std::string_view keyword = "VAL_";
    if (!text.starts_with(keyword))
    {
        return std::nullopt;
    }
    std::size_t pos = keyword.size();
    ValueHeader header;
    const bool blanksBeforeId = SkipChars(text, pos, kSpaceOrTab) != 0;
    header.identifier = TakeCharsOutside(text, pos, kSpaceOrTab);
    const bool blanksBeforeName = SkipChars(text, pos, kSpaceOrTab) != 0;
    header.signalName = TakeCharsOutside(text, pos, nameEnd);
    const bool blanksBeforePairs = SkipChars(text, pos, kSpaceOrTab) != 0;
    header.pairs = text.substr(pos);
    // '.' matches neither a line feed nor a carriage return.
    if (!blanksBeforeId || header.identifier.empty() || !blanksBeforeName ||
        header.signalName.empty() || !blanksBeforePairs ||
        header.pairs.find_first_of("\r\n") != std::string_view::npos)
    {
        return std::nullopt;
    }
    return header;
}

struct ValuePair
{
    std::string_view value;
    std::string_view description; // between the quotes, escapes unresolved
    std::size_t length = 0;       // value text through closing quote
};

// Accepts exactly the prefixes of ^([^ \t]+)[ \t]+"((?:[^"\\]|\\["\\])*)" with the same
// groups.
std::optional<ValuePair> MatchValuePair(std::string_view text)
{
    ValuePair pair;
    std::size_t pos = 0;
    pair.value = TakeCharsOutside(text, pos, kSpaceOrTab);
    if (pair.value.empty() || SkipChars(text, pos, kSpaceOrTab) == 0 || pos >= text.size() ||
        text[pos] != '"')
    {
        return std::nullopt;
    }
    const std::size_t begin = ++pos;
    if (!dbc_detail::FindClosingQuote(text, pos))
    {
        return std::nullopt;
    }
    pair.description = text.substr(begin, pos - begin);
    pair.length = pos + 1;
    if (!dbc_detail::HasOnlyQuoteEscapes(pair.description))
    {
        return std::nullopt;
    }
    return pair;
}

RawSignalValue ParseValueKey(std::string_view text)
{
    // from_chars takes "-" followed by digits only, so a second sign fails here.
    if (!text.empty() && text.front() == '-')
    {
        std::int64_t value = 0;
        if (ParseWholeNumber(text, value))
        {
            return NormalizeValueKey(value);
        }
    }
    else
    {
        std::uint64_t value = 0;
        if (ParseWholeNumber(text, value))
        {
            return value;
        }
    }
    throw std::runtime_error("Invalid VAL_ integer: " + std::string(text));
}

// Reads the pairs of a VAL_ statement up to its final ';' into descriptions.
void ReadValuePairs(std::string_view pairs, ValueDescriptions& descriptions)
{
    // Pairs are consumed by moving the front of a view, never by copying the rest.
    while (pairs != ";")
    {
        const std::optional<ValuePair> pair = MatchValuePair(pairs);
        if (!pair)
        {
            throw std::runtime_error("Malformed VAL_ value/description pair or missing semicolon.");
        }
        const RawSignalValue key = ParseValueKey(pair->value);
        std::string description = dbc_detail::UnescapeQuotedText(pair->description);
        if (!descriptions.try_emplace(key, std::move(description)).second)
        {
            throw std::runtime_error("Duplicate VAL_ value key: " + std::string(pair->value));
        }
        pairs.remove_prefix(pair->length);
        if (!pairs.empty() && pairs.front() != ';' && !kSpaceOrTab.Contains(pairs.front()))
        {
            throw std::runtime_error("Missing whitespace between VAL_ pairs.");
        }
        pairs = dbc_detail::TrimTextView(pairs);
    }
}

} // namespace

void DbcValueDescriptionHandler::Handle(const std::string& line, DbcParseContext& context) const
{
    const std::optional<ValueHeader> header = MatchValueHeader(line);
    if (!header)
    {
        throw std::runtime_error("Malformed or unsupported VAL_ statement.");
    }
    const std::uint32_t rawCanId =
        ParseDecimal(header->identifier, dbc_detail::kMaxDbcCanId, "VAL_ CAN ID");
    if (HasReservedCanIdBits(rawCanId))
    {
        throw std::runtime_error("VAL_ CAN ID exceeds the 29-bit identifier range.");
    }

    PendingValueDescriptions pending{};
    NormalizeCanId(rawCanId, pending.canId, pending.isExtended);
    pending.signalName = header->signalName;
    pending.lineNumber = context.lineNumber;
    ReadValuePairs(header->pairs, pending.descriptions);
    if (pending.descriptions.empty())
    {
        throw std::runtime_error("VAL_ requires at least one value/description pair.");
    }
    context.pendingValues.push_back(std::move(pending));
}

void DbcParseContext::ResolveValueDescriptions(const std::string& filePath)
{
    dbc_detail::SignalLookups signalLookups;
    for (const PendingValueDescriptions& pending : pendingValues)
    {
        try
        {
            FrameInfo& frame =
                FindUniqueFrame(frameIndex, database, pending.canId, pending.isExtended);
            SignalInfo& signal = FindUniqueSignal(signalLookups, frame, pending.signalName);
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
