/*
 * Turns the BA_DEF_, BA_DEF_DEF_ and BA_ statements of a DBC text into typed attribute values on
 * the model. While lines are read, the handler just queues each statement with its line number;
 * ResolveAttributes later works through the queue in three passes and finally sets the cycle time
 * and format of the frames. A statement is split into tokens, read through a cursor and checked
 * against its definition before the model changes. A bad statement raises an exception that ends
 * the resolution with its line number, while a doubtful frame format merely adds a warning.
 */
#include "dbc_statement_handler.h"

#include "definition_key.h"
#include "text_utils.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

namespace
{

// ---------------------------------------------------------------------------
// Tokens and numbers
// ---------------------------------------------------------------------------

struct Token
{
    std::string text;
    // Keeps a quoted ";" or "12" apart from the bare separator or number, which the text alone
    // cannot do.
    bool quoted = false;
};

// The two attributes that set frame fields.
const std::string kCycleTimeName = "GenMsgCycleTime";
const std::string kFrameFormatName = "VFrameFormat";
constexpr std::int64_t kMaxCycleTimeMs = std::numeric_limits<std::uint32_t>::max();

// What may follow a closing quote, and what ends a bare word.
constexpr dbc_detail::CharClass kStringSeparators{" \t,;"};
// The quote is included so that a word running straight into one, as in INT"x", stops there and
// can be refused.
constexpr dbc_detail::CharClass kBareWordEnd{" \t,;\""};

[[noreturn]] void Fail(const std::string& message)
{
    // The message carries no position; ResolveAttributes catches it and adds the file and line.
    throw std::runtime_error(message);
}

// The escapes of a quoted text's contents resolved. The contents end before the closing
// quote or before a final backslash, so every backslash in them has its character.
std::string ResolveEscapes(std::string_view content)
{
    if (!dbc_detail::HasOnlyQuoteEscapes(content))
    {
        Fail("Invalid attribute escape.");
    }
    return dbc_detail::UnescapeQuotedText(content);
}

// Reads a quoted token whose opening quote lies just before pos; leaves pos behind it.
Token ReadQuoted(std::string_view statement, std::size_t& pos)
{
    const std::size_t begin = pos;
    const bool closed = dbc_detail::FindClosingQuote(statement, pos);
    // Escapes are checked first: they stand before wherever the text ends.
    Token token{ResolveEscapes(statement.substr(begin, pos - begin)), true};
    if (!closed)
    {
        // Without a closing quote, a pos still inside the statement means the search stopped at a
        // final backslash; at the end it means the quote is missing.
        Fail(pos < statement.size() ? "Incomplete attribute escape."
                                    : "Unterminated attribute string.");
    }
    ++pos;
    // A quoted text must be followed by a blank, tab, comma or semicolon: "A","B" passes and "A"B
    // fails. The end of the statement passes here and fails in Tokenize, which wants a semicolon
    // last.
    if (pos < statement.size() && !kStringSeparators.Contains(statement[pos]))
    {
        Fail("Missing separator after attribute string.");
    }
    return token;
}

// BA_ "X" BO_ 256 100; becomes the five tokens BA_, X, BO_, 256 and 100, with X marked as quoted.
// Commas and semicolons are tokens of their own, even with no blanks around them.
std::vector<Token> Tokenize(std::string_view statement)
{
    std::vector<Token> tokens;
    std::size_t pos = 0;
    while (dbc_detail::SkipChars(statement, pos, dbc_detail::kSpaceOrTab), pos < statement.size())
    {
        const char c = statement[pos];
        if (c == '"')
        {
            ++pos;
            tokens.push_back(ReadQuoted(statement, pos));
        }
        else if (c == ',' || c == ';')
        {
            tokens.push_back(Token{std::string(1, c), false});
            ++pos;
        }
        else
        {
            const std::string_view word =
                dbc_detail::TakeCharsOutside(statement, pos, kBareWordEnd);
            if (pos < statement.size() && statement[pos] == '"')
            {
                Fail("Missing separator before attribute string.");
            }
            tokens.push_back(Token{std::string(word), false});
        }
    }
    // The semicolon must be the last token and unquoted, so text after it fails as well. A second
    // semicolon before it remains as a token and is refused later, as no statement has a place for
    // it.
    if (tokens.empty() || tokens.back().quoted || tokens.back().text != ";")
    {
        Fail("Attribute statement requires a semicolon.");
    }
    tokens.pop_back();
    return tokens;
}

bool IsSeparator(const Token& token)
{
    return !token.quoted && (token.text == "," || token.text == ";");
}

// Cursor over the tokens of one statement, keyword first, closing ";" removed.
class AttributeTokens
{
public:
    // The tokens own copies of their text, so the cursor does not depend on the statement once
    // built.
    explicit AttributeTokens(std::string_view statement) : m_tokens(Tokenize(statement)) {}

    // Tokens are handed out by reference: they never change while the cursor lives.
    const Token& Take()
    {
        if (Empty())
        {
            Fail("Incomplete attribute statement.");
        }
        return m_tokens[m_position++];
    }

    const std::string& Word()
    {
        const Token& token = Take();
        if (token.quoted || IsSeparator(token))
        {
            Fail("Expected an attribute keyword or number.");
        }
        return token.text;
    }

    const std::string& Quoted()
    {
        const Token& token = Take();
        // An empty quoted text is accepted here; Define refuses it where it would be a name.
        if (!token.quoted)
        {
            Fail("Expected a quoted attribute name or string.");
        }
        return token.text;
    }

    bool Empty() const { return m_position == m_tokens.size(); }

    // The readers call this before they store anything, so surplus fields cannot leave a
    // half-accepted statement in the model.
    void End() const
    {
        if (!Empty())
        {
            Fail("Unexpected trailing attribute fields.");
        }
    }

private:
    std::vector<Token> m_tokens;
    std::size_t m_position = 0;
};

// A signed 64-bit integer or a finite double over the whole text, in any locale; one
// leading "+" is allowed in front of an unsigned number.
template <typename Number> Number ParseNumber(const std::string& text)
{
    static_assert(std::is_same_v<Number, std::int64_t> || std::is_same_v<Number, double>);
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+')
    {
        digits.remove_prefix(1);
    }
    Number value{};
    // True only if a plus was removed and another sign follows: +5 reads as 5, while +-5 and ++5
    // fail. Without this test +-5 would pass as -5.
    const bool secondSign = digits.size() < text.size() && !digits.empty() &&
                            (digits.front() == '-' || digits.front() == '+');
    if (secondSign || !dbc_detail::ParseWholeNumber(digits, value))
    {
        Fail("Invalid attribute number: " + text);
    }
    if constexpr (std::is_same_v<Number, double>)
    {
        // A NaN would slip through the later range tests, as its comparisons are false, so it must
        // stop here along with infinities.
        if (!std::isfinite(value))
        {
            Fail("Invalid attribute number: " + text);
        }
    }
    return value;
}

// ---------------------------------------------------------------------------
// Definitions and values
// ---------------------------------------------------------------------------

bool IsScope(const std::string& word)
{
    // ReadAssignment uses this to tell a target from a value. The words must stay the same as in
    // ParseScope, or a scope word would be read as a value or fail there.
    return word == "BO_" || word == "SG_" || word == "BU_" || word == "EV_";
}

AttributeScope ParseScope(const std::string& word)
{
    if (word == "BU_")
    {
        return AttributeScope::Node;
    }
    if (word == "BO_")
    {
        return AttributeScope::Frame;
    }
    if (word == "SG_")
    {
        return AttributeScope::Signal;
    }
    if (word == "EV_")
    {
        return AttributeScope::Environment;
    }
    Fail("Unsupported attribute scope: " + word);
}

void ReadEnumLabels(AttributeTokens& tokens, AttributeDefinition& definition)
{
    // Views into the cursor's tokens, which outlive this call.
    std::unordered_set<std::string_view> seen;
    while (true)
    {
        const std::string& label = tokens.Quoted();
        // Labels must differ because a default given as a label is turned into its position.
        if (!seen.insert(label).second)
        {
            Fail("Duplicate attribute ENUM label.");
        }
        definition.enumValues.push_back(label);
        // The list may end only after a label; after a comma the next turn demands another, so a
        // trailing comma fails.
        if (tokens.Empty())
        {
            break;
        }
        const Token& comma = tokens.Take();
        if (comma.quoted || comma.text != ",")
        {
            Fail("Expected ENUM comma.");
        }
    }
    // The minimum stays 0, so the integer range check in Value also covers label positions: three
    // labels allow 0 to 2.
    definition.integerMaximum = static_cast<std::int64_t>(definition.enumValues.size()) - 1;
}

void ReadTypeArguments(AttributeTokens& tokens, AttributeDefinition& definition)
{
    const std::string& type = tokens.Word();
    if (type == "INT" || type == "HEX")
    {
        definition.type = type == "INT" ? AttributeType::Integer : AttributeType::Hex;
        definition.integerMinimum = ParseNumber<std::int64_t>(tokens.Word());
        definition.integerMaximum = ParseNumber<std::int64_t>(tokens.Word());
        if (definition.integerMinimum > definition.integerMaximum)
        {
            Fail("Reversed attribute integer range.");
        }
    }
    else if (type == "FLOAT")
    {
        definition.type = AttributeType::Float;
        definition.minimum = ParseNumber<double>(tokens.Word());
        definition.maximum = ParseNumber<double>(tokens.Word());
        if (definition.minimum > definition.maximum)
        {
            Fail("Reversed attribute FLOAT range.");
        }
    }
    else if (type == "STRING")
    {
        definition.type = AttributeType::String;
    }
    else if (type == "ENUM")
    {
        definition.type = AttributeType::Enum;
        ReadEnumLabels(tokens, definition);
    }
    else
    {
        Fail("Unsupported attribute definition type: " + type);
    }
}

bool IsIntegerType(AttributeType type)
{
    return type == AttributeType::Integer || type == AttributeType::Hex;
}

void Define(AttributeTokens& tokens, DbcDatabase& database)
{
    AttributeDefinition definition;
    // A quoted first field is the name itself and leaves the Database scope in place; otherwise it
    // is a scope word, as in BO_ "GenMsgCycleTime".
    const Token& first = tokens.Take();
    std::string name = first.text;
    if (!first.quoted)
    {
        definition.scope = ParseScope(first.text);
        name = tokens.Quoted();
    }
    if (name.empty())
    {
        Fail("Empty attribute name.");
    }
    ReadTypeArguments(tokens, definition);
    tokens.End();
    const bool frameScope = definition.scope == AttributeScope::Frame;
    // SetFrameFields looks for this name among frame attributes and uses the value as a label
    // position, so another scope or type is refused.
    if (name == kFrameFormatName && (!frameScope || definition.type != AttributeType::Enum))
    {
        Fail("VFrameFormat requires a BO_ ENUM definition.");
    }
    if (name == kCycleTimeName && (!frameScope || !IsIntegerType(definition.type)))
    {
        Fail("GenMsgCycleTime requires a BO_ integer definition.");
    }
    // Names are unique across scopes: the same name under BO_ and then under SG_ is a duplicate.
    if (!database.attributeDefinitions.try_emplace(name, std::move(definition)).second)
    {
        Fail("Duplicate attribute definition: " + name);
    }
}

std::int64_t EnumDefaultIndex(const std::string& label, const AttributeDefinition& definition)
{
    for (std::size_t i = 0; i < definition.enumValues.size(); ++i)
    {
        // The comparison is exact, including case. With the labels Cyclic, OnChange and OnRequest,
        // OnChange gives 1.
        if (definition.enumValues[i] == label)
        {
            return static_cast<std::int64_t>(i);
        }
    }
    Fail("Unknown attribute ENUM default label.");
}

AttributeValue Value(const Token& token, const AttributeDefinition& definition, bool isDefault)
{
    if (definition.type == AttributeType::String)
    {
        if (!token.quoted)
        {
            Fail("Attribute STRING requires quoted text.");
        }
        return token.text;
    }
    // A label is accepted for a default alone; an assignment must give the position as a number.
    // The position found is in range by construction, so no range check follows.
    if (definition.type == AttributeType::Enum && isDefault && token.quoted)
    {
        return EnumDefaultIndex(token.text, definition);
    }
    if (token.quoted)
    {
        Fail("Numeric attribute requires an unquoted number.");
    }
    if (definition.type == AttributeType::Float)
    {
        const double value = ParseNumber<double>(token.text);
        if (value < definition.minimum || value > definition.maximum)
        {
            Fail("Attribute FLOAT value outside definition range.");
        }
        return value;
    }
    const std::int64_t value = ParseNumber<std::int64_t>(token.text);
    // Both limits are included; for an ENUM with three labels 2 passes and 3 fails.
    if (value < definition.integerMinimum || value > definition.integerMaximum)
    {
        Fail("Attribute integer/ENUM value outside definition range.");
    }
    return value;
}

void ValidateCycleTime(const std::string& name, const AttributeValue& value)
{
    if (name != kCycleTimeName)
    {
        return;
    }
    // The definition's own range may allow more, for example negative values, so the 32-bit limit
    // is checked on each default and assignment.
    const std::int64_t* number = std::get_if<std::int64_t>(&value);
    if (number == nullptr || *number < 0 || *number > kMaxCycleTimeMs)
    {
        Fail("GenMsgCycleTime must fit unsigned 32-bit milliseconds.");
    }
}

// ---------------------------------------------------------------------------
// Resolution
// ---------------------------------------------------------------------------

AttributeDefinition& FindDefinition(DbcDatabase& database, const std::string& name)
{
    const auto found = database.attributeDefinitions.find(name);
    if (found == database.attributeDefinitions.end())
    {
        Fail("Undefined attribute: " + name);
    }
    return found->second;
}

void ParseId(const std::string& text, AttributeAssignment& assignment)
{
    // Read as 64-bit so that an identifier with bit 31 set stays positive. The range and the
    // reserved bits are checked before the cast, which would otherwise cut off high bits
    // unnoticed.
    const std::int64_t raw = ParseNumber<std::int64_t>(text);
    if (raw < 0 || raw > dbc_detail::kMaxDbcCanId || (raw & dbc_detail::kReservedCanIdBits) != 0)
    {
        Fail("Invalid attribute CAN ID.");
    }
    dbc_detail::NormalizeCanId(static_cast<std::uint32_t>(raw), assignment.canId,
                               assignment.isExtended);
}

// Copies the default into the objects of its scope, so a reader finds a value there even without
// an assignment. The BA_ pass runs later and replaces the copy where an assignment exists.
void ApplyDefault(DbcDatabase& database, const std::string& name,
                  const AttributeDefinition& definition)
{
    if (!definition.defaultValue)
    {
        return;
    }
    const AttributeValue& value = *definition.defaultValue;
    switch (definition.scope)
    {
    case AttributeScope::Database:
        database.attributes.insert_or_assign(name, value);
        break;
    case AttributeScope::Frame:
        for (FrameInfo& frame : database.frames)
        {
            frame.attributes.insert_or_assign(name, value);
        }
        break;
    case AttributeScope::Signal:
        for (FrameInfo& frame : database.frames)
        {
            for (SignalInfo& signal : frame.signals)
            {
                signal.attributes.insert_or_assign(name, value);
            }
        }
        break;
    // Nodes and environment variables get no copy here; the default stays in the definition.
    case AttributeScope::Node:
    case AttributeScope::Environment:
        break;
    }
}

// The state of one resolution: the working model, the parse's look-ups of frames and signals
// (so an assignment costs no scan) and the lines that frame-format warnings name.
class AttributeResolution
{
public:
    // Keeps references, so the model and the frame index must outlive this object. Resolution
    // changes attributes and frame fields but adds or moves no frame or signal.
    AttributeResolution(DbcDatabase& database, dbc_detail::FrameIndex& frames)
        : m_database(database), m_frames(frames)
    {
    }

    void ReadDefinition(AttributeTokens& tokens) { Define(tokens, m_database); }
    void ReadDefault(AttributeTokens& tokens, std::size_t line);
    void ReadAssignment(AttributeTokens& tokens, std::size_t line);
    void SetFrameFields(const std::string& filePath, std::vector<DbcDiagnostic>& diagnostics);

private:
    AttributeMap& Target(const AttributeAssignment& assignment);
    void ReadTarget(AttributeTokens& tokens, AttributeAssignment& assignment);
    std::size_t FrameFormatLine(const FrameInfo& frame) const;

    DbcDatabase& m_database;
    dbc_detail::FrameIndex& m_frames;
    dbc_detail::SignalLookups m_signals;
    // Per attribute name, the line of its default; used when a frame has no format assignment of
    // its own.
    std::map<std::string, std::size_t> m_defaultLines;
    // Per frame key, the line of the last frame-scope BA_ of the frame format.
    std::unordered_map<FrameKey, std::size_t, FrameKeyHasher> m_frameFormatLines;
};

void AttributeResolution::ReadDefault(AttributeTokens& tokens, std::size_t line)
{
    const std::string& name = tokens.Quoted();
    AttributeDefinition& definition = FindDefinition(m_database, name);
    if (definition.defaultValue)
    {
        Fail("Duplicate attribute default: " + name);
    }
    AttributeValue value = Value(tokens.Take(), definition, true);
    ValidateCycleTime(name, value);
    tokens.End();
    definition.defaultValue = std::move(value);
    m_defaultLines[name] = line;
    // Must follow the store above, because ApplyDefault reads the value from the definition.
    ApplyDefault(m_database, name, definition);
}

void AttributeResolution::ReadTarget(AttributeTokens& tokens, AttributeAssignment& assignment)
{
    // BO_ is followed by an identifier, SG_ by an identifier and a signal name, BU_ and EV_ by a
    // name alone.
    if (assignment.scope == AttributeScope::Frame || assignment.scope == AttributeScope::Signal)
    {
        ParseId(tokens.Word(), assignment);
    }
    if (assignment.scope != AttributeScope::Frame)
    {
        assignment.targetName = tokens.Word();
    }
}

void AttributeResolution::ReadAssignment(AttributeTokens& tokens, std::size_t line)
{
    AttributeAssignment assignment;
    assignment.name = tokens.Quoted();
    const AttributeDefinition& definition = FindDefinition(m_database, assignment.name);
    const Token* token = &tokens.Take();
    // A database assignment has its value right after the name; the others name a target first,
    // and the value is the token after it. The quoted test keeps a string value "BO_" from being
    // taken for a scope.
    if (!token->quoted && IsScope(token->text))
    {
        assignment.scope = ParseScope(token->text);
        ReadTarget(tokens, assignment);
        token = &tokens.Take();
    }
    if (assignment.scope != definition.scope)
    {
        Fail("Attribute assignment scope differs from definition.");
    }
    assignment.value = Value(*token, definition, false);
    ValidateCycleTime(assignment.name, assignment.value);
    tokens.End();
    // Node and environment assignments are kept in the list below, without checking that the named
    // target exists.
    if (assignment.scope != AttributeScope::Node && assignment.scope != AttributeScope::Environment)
    {
        // A repeated assignment replaces the earlier value here, while the list below keeps both.
        Target(assignment).insert_or_assign(assignment.name, assignment.value);
    }
    if (assignment.scope == AttributeScope::Frame && assignment.name == kFrameFormatName)
    {
        m_frameFormatLines[FrameKey(assignment.canId, assignment.isExtended)] = line;
    }
    m_database.attributeAssignments.push_back(std::move(assignment));
}

// The first frame of the key and the first signal of the name in file order are the target.
AttributeMap& AttributeResolution::Target(const AttributeAssignment& assignment)
{
    if (assignment.scope == AttributeScope::Database)
    {
        return m_database.attributes;
    }
    // The key holds the extended flag too, so a standard and an extended identifier of the same
    // number are different frames.
    FrameInfo* frame =
        m_frames.Find(m_database.frames, FrameKey(assignment.canId, assignment.isExtended)).first;
    if (frame == nullptr)
    {
        Fail("Unresolved attribute frame.");
    }
    if (assignment.scope == AttributeScope::Frame)
    {
        return frame->attributes;
    }
    SignalInfo* signal = m_signals.Find(*frame, assignment.targetName).first;
    if (signal == nullptr)
    {
        Fail("Unresolved attribute signal: " + assignment.targetName);
    }
    return signal->attributes;
}

// The frame-format label of a value, or null for a value that names none (possible only
// in a model that a host filled by hand).
const std::string* FrameFormatLabel(const DbcDatabase& database, const AttributeValue& value)
{
    const auto definition = database.attributeDefinitions.find(kFrameFormatName);
    const std::int64_t* index = std::get_if<std::int64_t>(&value);
    if (definition == database.attributeDefinitions.end() || index == nullptr || *index < 0 ||
        static_cast<std::uint64_t>(*index) >= definition->second.enumValues.size())
    {
        return nullptr;
    }
    return &definition->second.enumValues[static_cast<std::size_t>(*index)];
}

std::string FrameFormatWarning(const FrameInfo& frame, const std::string& label)
{
    // Tested first, since the comparison below knows two labels: J1939PG would otherwise count as
    // a standard format.
    if (label != "StandardCAN" && label != "ExtendedCAN")
    {
        return "Unsupported VFrameFormat '" + label + "' is preserved; decoding may be incomplete.";
    }
    // ExtendedCAN on a standard frame and StandardCAN on an extended one both conflict; an empty
    // result means no warning.
    if ((label == "ExtendedCAN") != frame.isExtended)
    {
        return "VFrameFormat '" + label +
               "' conflicts with the BO_ CAN ID; ID interpretation is unchanged.";
    }
    return {};
}

std::size_t AttributeResolution::FrameFormatLine(const FrameInfo& frame) const
{
    // The frame's own assignment comes first, then the default it inherited; 0 stands for neither.
    const auto assigned = m_frameFormatLines.find(FrameKey(frame.canId, frame.isExtended));
    if (assigned != m_frameFormatLines.end())
    {
        return assigned->second;
    }
    const auto byDefault = m_defaultLines.find(kFrameFormatName);
    return byDefault != m_defaultLines.end() ? byDefault->second : 0;
}

void AttributeResolution::SetFrameFields(const std::string& filePath,
                                         std::vector<DbcDiagnostic>& diagnostics)
{
    for (FrameInfo& frame : m_database.frames)
    {
        const auto cycleTime = frame.attributes.find(kCycleTimeName);
        if (cycleTime != frame.attributes.end())
        {
            const std::int64_t* value = std::get_if<std::int64_t>(&cycleTime->second);
            // Tested again because a model may hold values that did not pass through
            // ValidateCycleTime; those out of range leave the field as it was.
            if (value != nullptr && *value >= 0 && *value <= kMaxCycleTimeMs)
            {
                frame.cycleTimeMs = static_cast<std::uint32_t>(*value);
            }
        }
        const auto format = frame.attributes.find(kFrameFormatName);
        const std::string* label = format != frame.attributes.end()
                                       ? FrameFormatLabel(m_database, format->second)
                                       : nullptr;
        if (label == nullptr)
        {
            continue;
        }
        // Set even if a warning follows. With a StandardCAN default, three extended frames without
        // an assignment of their own give three warnings, all naming the default's line.
        frame.frameFormat = *label;
        std::string warning = FrameFormatWarning(frame, *label);
        if (!warning.empty())
        {
            diagnostics.push_back({DbcDiagnosticSeverity::Warning,
                                   DbcDiagnosticCode::UnsupportedAttribute, filePath,
                                   FrameFormatLine(frame), std::move(warning)});
        }
    }
}

// The text up to the first blank or tab: only a statement whose keyword is exactly a
// pass keyword is read in that pass.
std::string_view StatementKeyword(std::string_view statement)
{
    // The whole word is compared, as a prefix test for BA_ would also match BA_DEF_ and
    // BA_DEF_DEF_.
    std::size_t pos = 0;
    return dbc_detail::TakeCharsOutside(statement, pos, dbc_detail::kSpaceOrTab);
}

void ApplyStatement(AttributeResolution& resolution, std::size_t pass,
                    const PendingAttribute& pending)
{
    AttributeTokens tokens(pending.statement);
    tokens.Word();
    // The pass number is the index in kPassKeywords, so this chain and that array must keep the
    // same order.
    if (pass == 0)
    {
        resolution.ReadDefinition(tokens);
    }
    else if (pass == 1)
    {
        resolution.ReadDefault(tokens, pending.lineNumber);
    }
    else
    {
        resolution.ReadAssignment(tokens, pending.lineNumber);
    }
}

} // namespace

void DbcAttributeHandler::Handle(const std::string& line, DbcParseContext& context) const
{
    // Nothing is checked yet, because a statement may come before the definition or frame it
    // refers to.
    context.pendingAttributes.push_back(PendingAttribute{line, context.lineNumber});
}

void DbcParseContext::ResolveAttributes(const std::string& filePath,
                                        std::vector<DbcDiagnostic>& diagnostics)
{
    // Definitions first, then defaults, then assignments, whatever the order in the file.
    static constexpr std::array<std::string_view, 3> kPassKeywords{"BA_DEF_", "BA_DEF_DEF_", "BA_"};
    AttributeResolution resolution(database, frameIndex);
    // An assignment read before its definition would fail as undefined, and a default applied
    // after an assignment would overwrite it.
    for (std::size_t pass = 0; pass < kPassKeywords.size(); ++pass)
    {
        for (const PendingAttribute& pending : pendingAttributes)
        {
            if (StatementKeyword(pending.statement) != kPassKeywords[pass])
            {
                continue;
            }
            try
            {
                ApplyStatement(resolution, pass, pending);
            }
            catch (const std::exception& error)
            {
                throw DbcDiagnosticError(DbcDiagnosticCode::InvalidAttribute, filePath,
                                         pending.lineNumber, error.what());
            }
        }
    }
    resolution.SetFrameFields(filePath, diagnostics);
}
