/*
 * Checks how attribute statements (BA_DEF_, BA_DEF_DEF_, BA_) travel from DBC text into
 * definitions, assignments and the attribute maps of database, frames and signals, and how faulty
 * ones are reported. Most checks write text through DbcFiles, parse it and compare the result; the
 * timing and handler checks fill a DbcParseContext themselves and call ResolveAttributes. Expected
 * line numbers count from 1 in the written text, so text and numbers must change together. Qt's
 * check macros only return from the function they stand in, so a helper that uses them is wrapped
 * in RETURN_IF_FAILED where its caller goes on.
 */
#include "coverage_checks.h"
#include "parser_checks.h"

#include "check_support.h"
#include "dbc_decode_builder.h"
#include "dbc_parser.h"
#include "dbc_statement_handler.h"

#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <locale>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

// A standard frame with ID 1 and no signals. The malformed rows rely on both facts: "BO_ 1"
// resolves, while "SG_ 1 Missing" finds the frame but no signal.
const std::string kFrameF = "BO_ 1 F: 0 ECU";

// Parses with default options; a check that needs frames to carry a PGN builds its own parser with
// DbcParserOptions{true}.
DbcParseResult ParseText(DbcFiles& files, const std::string& text)
{
    return DbcParser().ParseFileWithDiagnostics(files.Write(text));
}

// The reference points into database.frames, so it holds only while that vector lives unchanged.
// With duplicate names the first frame wins.
const FrameInfo& FrameNamed(const DbcDatabase& database, const std::string& name)
{
    const auto found = std::find_if(database.frames.begin(), database.frames.end(),
                                    [&name](const FrameInfo& frame) { return frame.name == name; });
    if (found == database.frames.end())
    {
        // Thrown because a reference must be returned: the Qt macros leave with a plain return,
        // which a function with a result can't use.
        throw std::runtime_error("no frame " + name);
    }
    return *found;
}

// The value of an entry, or a marker when the map lacks it.
AttributeValue Entry(const AttributeMap& attributes, const std::string& name)
{
    // Uses find because the map is const and operator[] would insert. A missing entry then shows
    // up as an ordinary mismatch in the caller's comparison instead of an exception.
    const auto found = attributes.find(name);
    return found != attributes.end() ? found->second : AttributeValue{std::string("<absent>")};
}

void CheckNoDiagnostics(const DbcParseResult& result)
{
    // Logged before the check, since QVERIFY prints only its expression and would hide which line
    // of the text went wrong.
    for (const DbcDiagnostic& diagnostic : result.diagnostics)
    {
        qWarning("line %zu: %s", diagnostic.lineNumber, diagnostic.message.c_str());
    }
    QVERIFY(result.diagnostics.empty());
}

// Unsupported formats and ID conflicts share this severity and code, so only the message tells the
// two warnings apart.
void CheckFrameFormatWarning(const DbcDiagnostic& diagnostic, const std::string& path,
                             std::size_t line, const std::string& message)
{
    CheckDiagnostic(diagnostic, DbcDiagnosticSeverity::Warning,
                    DbcDiagnosticCode::UnsupportedAttribute, path, line, message);
}

// Switches the global C++ and C numeric locale for its lifetime; false when not installed.
class GlobalLocale
{
public:
    explicit GlobalLocale(const char* name)
    {
        try
        {
            // The std::locale constructor throws for a name that isn't installed, before the
            // global locale is touched, so the early return leaves everything as it was and
            // Active() false.
            m_previous = std::locale::global(std::locale(name));
        }
        catch (const std::runtime_error&)
        {
            return;
        }
        const char* numeric = std::setlocale(LC_NUMERIC, nullptr);
        m_previousNumeric = numeric != nullptr ? numeric : "C";
        m_active = std::setlocale(LC_NUMERIC, name) != nullptr;
    }
    ~GlobalLocale()
    {
        std::locale::global(m_previous);
        std::setlocale(LC_NUMERIC, m_previousNumeric.c_str());
    }
    GlobalLocale(const GlobalLocale&) = delete;
    GlobalLocale& operator=(const GlobalLocale&) = delete;

    bool Active() const { return m_active; }

private:
    // Starts as a copy of the current global locale, so the destructor has a proper value to set
    // even when the constructor returned early.
    std::locale m_previous;
    std::string m_previousNumeric = "C";
    bool m_active = false;
};

// The shortest of three runs of the attribute resolution over a copy of the model with the
// statements pending, in nanoseconds; only the resolution is timed.
qint64 BestResolveTime(const DbcDatabase& model, const std::vector<std::string>& statements)
{
    // Starts at the largest value so that the first run replaces it. The minimum is kept because
    // outside load can only lengthen a run, never shorten it.
    qint64 best = std::numeric_limits<qint64>::max();
    for (int run = 0; run < 3; ++run)
    {
        // Resolution writes its results into the database behind the context, so each run needs an
        // untouched copy. The copy must also outlive the context that refers to it.
        DbcDatabase database = model;
        DbcParseContext context = ContextOf(database);
        for (std::size_t i = 0; i < statements.size(); ++i)
        {
            // Line numbers start at 1, as in a file. The statements must be valid:
            // ResolveAttributes throws on a faulty one, and nothing here catches it.
            context.pendingAttributes.push_back(PendingAttribute{statements[i], i + 1});
        }
        std::vector<DbcDiagnostic> diagnostics;
        QElapsedTimer timer;
        timer.start();
        context.ResolveAttributes("scaling.dbc", diagnostics);
        best = std::min(best, timer.nsecsElapsed());
    }
    return best;
}

// Ten times the input must cost well under a hundred times the time: the work is linear.
void CheckLinear(const std::function<void(int, DbcDatabase&, std::vector<std::string>&)>& make,
                 int smallSize)
{
    DbcDatabase smallModel;
    DbcDatabase largeModel;
    std::vector<std::string> smallStatements;
    std::vector<std::string> largeStatements;
    make(smallSize, smallModel, smallStatements);
    make(smallSize * 10, largeModel, largeStatements);
    // Raised to at least 1 ns, because a reading of 0 would make the limit below 0 and fail even
    // the fastest run.
    const qint64 small = std::max<qint64>(BestResolveTime(smallModel, smallStatements), 1);
    const qint64 large = BestResolveTime(largeModel, largeStatements);
    // With ten times the input, linear work takes about 10 times as long and quadratic work about
    // 100 times; 40 lies between, with room for noise. A small run of 2 ms allows less than 80 ms,
    // where linear work needs about 20 and quadratic about 200.
    QVERIFY2(large < 40 * small,
             qPrintable(QStringLiteral("%1 ns against %2 ns").arg(large).arg(small)));
}

// The frame at index i has ID i, so a check can derive the expected value from the index alone.
// IDs begin at 0, which is why the single-frame timing text addresses "BO_ 0". The frames have no
// signals.
std::vector<FrameInfo> NumberedFrames(int count)
{
    std::vector<FrameInfo> frames(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        frames[static_cast<std::size_t>(i)].name = "Frame" + std::to_string(i);
        frames[static_cast<std::size_t>(i)].canId = static_cast<std::uint32_t>(i);
        // 2047 is the largest 11-bit CAN identifier; higher IDs exist only as extended frames.
        frames[static_cast<std::size_t>(i)].isExtended = i > 2047;
    }
    return frames;
}

// For 3 labels the text is BA_DEF_ BO_ "Mode" ENUM "L0","L1","L2"; so that the label Ln has the
// index n.
std::string EnumDefinition(int labels)
{
    std::string statement = "BA_DEF_ BO_ \"Mode\" ENUM ";
    for (int i = 0; i < labels; ++i)
    {
        statement += (i == 0 ? "\"L" : ",\"L") + std::to_string(i) + "\"";
    }
    return statement + ";";
}

// Text of the given size with both escapes spread through it, and its resolved form.
std::string EscapedText(std::size_t size, std::string& resolved)
{
    // Characters are appended to resolved without clearing it, so callers must pass an empty
    // string. A size of 3 gives the resolved text "bc with its leading quote, and a written text
    // that has one more backslash in front of that quote.
    std::string written;
    written.reserve(size + size / 50);
    for (std::size_t i = 0; i < size; ++i)
    {
        // Indexes divisible by 97 hold a quote and the others divisible by 89 a backslash: 0 and
        // 97 are quotes, 89 is a backslash. Where both divide, as at 8633, the quote wins. This
        // adds about 2 percent of backslashes to the written text.
        const char c = i % 97 == 0 ? '"' : (i % 89 == 0 ? '\\' : static_cast<char>('a' + i % 26));
        resolved += c;
        if (c == '"' || c == '\\')
        {
            written += '\\';
        }
        written += c;
    }
    return written;
}

} // namespace

// ---------------------------------------------------------------------------
// Malformed statements
// ---------------------------------------------------------------------------

namespace
{

void Row(const char* name, const char* statements, int line, const char* message)
{
    QTest::newRow(name) << QByteArray(statements) << line << QString(message);
}

// Tokens, the cursor and the semicolon rule.
void AddTokenRows()
{
    // A comma or semicolon may touch a quoted string, as in "one","two"; but a word may not, on
    // either side.
    Row("no separator after string", "BA_DEF_ BO_ \"A\"STRING;", 2,
        "Missing separator after attribute string.");
    Row("no separator before string", "BA_DEF_ BO_\"A\" STRING;", 2,
        "Missing separator before attribute string.");
    // A tab after a string separates like a blank: only the value on line 3 is wrong.
    Row("tab after string", "BA_DEF_ BO_ \"A\"\tSTRING;\nBA_ \"A\" BO_ 1 0;", 3,
        "Attribute STRING requires quoted text.");
    // Two faults stand in this statement, one before "A" and one after "B". The row pins that the
    // leftmost is reported.
    Row("leftmost tokenizer problem", "BA_DEF_ BO_\"A\" \"B\"x;", 2,
        "Missing separator before attribute string.");
    // ZZ_ is no scope either, yet the missing separator is reported: the whole statement is split
    // into tokens before its grammar is looked at.
    Row("tokenizer before grammar", "BA_DEF_ ZZ_ \"A\"STRING;", 2,
        "Missing separator after attribute string.");
    // Quoting is part of a token's meaning: a quoted word can't serve as a keyword, and in the
    // next row a bare word can't serve as a name.
    Row("quoted type", "BA_DEF_ BO_ \"A\" \"STRING\";", 2,
        "Expected an attribute keyword or number.");
    Row("bare name", "BA_DEF_ BO_ A STRING;", 2, "Expected a quoted attribute name or string.");
    Row("scope", "BA_DEF_ ZZ_ \"A\" STRING;", 2, "Unsupported attribute scope: ZZ_");
    Row("type", "BA_DEF_ BO_ \"A\" BLOB;", 2, "Unsupported attribute definition type: BLOB");
    Row("empty name", "BA_DEF_ BO_ \"\" STRING;", 2, "Empty attribute name.");
    Row("reversed float", "BA_DEF_ BO_ \"A\" FLOAT 2 1;", 2, "Reversed attribute FLOAT range.");
    Row("reversed integer", "BA_DEF_ BO_ \"A\" INT 2 1;", 2, "Reversed attribute integer range.");
    // Many number readers accept nan and inf, so both are pinned as invalid. A NaN bound would
    // also slip past a reversed-range test, as comparisons with it are false.
    Row("nan bound", "BA_DEF_ BO_ \"A\" FLOAT nan 1;", 2, "Invalid attribute number: nan");
    Row("inf bound", "BA_DEF_ BO_ \"A\" FLOAT 0 inf;", 2, "Invalid attribute number: inf");
    // 9223372036854775808 is 2^63, one more than a signed 64-bit integer can hold.
    Row("integer overflow", "BA_DEF_ BO_ \"A\" INT 0 9223372036854775808;", 2,
        "Invalid attribute number: 9223372036854775808");
    Row("text after semicolon", "BA_DEF_ BO_ \"A\" STRING; trailing", 2,
        "Attribute statement requires a semicolon.");
    Row("no semicolon", "BA_DEF_ BO_ \"A\" STRING", 2, "Attribute statement requires a semicolon.");
    // A semicolon inside quotes belongs to the string, so this statement still lacks its end.
    Row("quoted semicolon", "BA_DEF_ BO_ \"A\" STRING \";\"", 2,
        "Attribute statement requires a semicolon.");
    Row("trailing field", "BA_DEF_ BO_ \"A\" STRING x;", 2,
        "Unexpected trailing attribute fields.");
    Row("keyword alone", "BA_ ;", 2, "Incomplete attribute statement.");
}

// Definitions.
void AddDefinitionRows()
{
    Row("enum without labels", "BA_DEF_ BO_ \"A\" ENUM;", 2, "Incomplete attribute statement.");
    Row("enum trailing comma", "BA_DEF_ BO_ \"A\" ENUM \"one\",;", 2,
        "Incomplete attribute statement.");
    Row("enum duplicate", "BA_DEF_ BO_ \"A\" ENUM \"one\",\"one\";", 2,
        "Duplicate attribute ENUM label.");
    Row("enum without comma", "BA_DEF_ BO_ \"A\" ENUM \"one\" \"two\";", 2, "Expected ENUM comma.");
    Row("frame format type", "BA_DEF_ BO_ \"VFrameFormat\" STRING;", 2,
        "VFrameFormat requires a BO_ ENUM definition.");
    // Without a scope word the definition applies to the whole database, so the type is right here
    // and only the scope breaks the rule.
    Row("frame format scope", "BA_DEF_ \"VFrameFormat\" ENUM \"StandardCAN\";", 2,
        "VFrameFormat requires a BO_ ENUM definition.");
    Row("cycle time scope", "BA_DEF_ SG_ \"GenMsgCycleTime\" INT 0 10;", 2,
        "GenMsgCycleTime requires a BO_ integer definition.");
    Row("cycle time type", "BA_DEF_ BO_ \"GenMsgCycleTime\" FLOAT 0 10;", 2,
        "GenMsgCycleTime requires a BO_ integer definition.");
    Row("name rule before duplicate",
        "BA_DEF_ BO_ \"VFrameFormat\" ENUM \"a\";\nBA_DEF_ BO_ \"VFrameFormat\" STRING;", 3,
        "VFrameFormat requires a BO_ ENUM definition.");
    // Even a word-for-word repetition is an error, whereas repeated assignments are accepted and
    // the last one wins.
    Row("duplicate definition", "BA_DEF_ BO_ \"A\" INT 0 1;\nBA_DEF_ BO_ \"A\" INT 0 1;", 3,
        "Duplicate attribute definition: A");
}

// Defaults and values.
void AddValueRows()
{
    Row("undefined assignment", "BA_ \"Unknown\" BO_ 1 0;", 2, "Undefined attribute: Unknown");
    Row("undefined default", "BA_DEF_DEF_ \"Unknown\" 0;", 2, "Undefined attribute: Unknown");
    Row("definitions before assignments", "BA_ \"A\" BO_ 1 5;\nBA_DEF_ BO_ \"A\" BLOB;", 3,
        "Unsupported attribute definition type: BLOB");
    Row("defaults before assignments", "BA_ \"X\" BO_ 1 0;\nBA_DEF_DEF_ \"Y\" 0;", 3,
        "Undefined attribute: Y");
    Row("duplicate default",
        "BA_DEF_ BO_ \"A\" INT 0 1;\nBA_DEF_DEF_ \"A\" 0;\nBA_DEF_DEF_ \"A\" 1;", 4,
        "Duplicate attribute default: A");
    Row("unknown enum label", "BA_DEF_ BO_ \"A\" ENUM \"one\";\nBA_DEF_DEF_ \"A\" \"missing\";", 3,
        "Unknown attribute ENUM default label.");
    // One label leaves 0 as the only index, so 1 is just outside the range.
    Row("enum index", "BA_DEF_ BO_ \"A\" ENUM \"one\";\nBA_ \"A\" BO_ 1 1;", 3,
        "Attribute integer/ENUM value outside definition range.");
    // A default may name an ENUM label, but an assignment must give its index; "two" would have to
    // be written as 1.
    Row("enum assignment by label",
        "BA_DEF_ BO_ \"A\" ENUM \"one\",\"two\";\nBA_ \"A\" BO_ 1 \"two\";", 3,
        "Numeric attribute requires an unquoted number.");
    Row("unquoted string", "BA_DEF_ BO_ \"A\" STRING;\nBA_ \"A\" BO_ 1 0;", 3,
        "Attribute STRING requires quoted text.");
    Row("comma as string", "BA_DEF_ BO_ \"A\" STRING;\nBA_ \"A\" BO_ 1 ,;", 3,
        "Attribute STRING requires quoted text.");
    Row("quoted number", "BA_DEF_ BO_ \"A\" INT 0 1;\nBA_ \"A\" BO_ 1 \"0\";", 3,
        "Numeric attribute requires an unquoted number.");
    // The last semicolon ends the statement, which leaves the one before it standing where the
    // value belongs.
    Row("semicolon as number", "BA_DEF_ BO_ \"A\" INT 0 1;\nBA_ \"A\" BO_ 1 ;;", 3,
        "Invalid attribute number: ;");
    Row("float range", "BA_DEF_ BO_ \"A\" FLOAT 0 1;\nBA_ \"A\" BO_ 1 2;", 3,
        "Attribute FLOAT value outside definition range.");
    Row("integer range", "BA_DEF_ BO_ \"A\" INT 0 1;\nBA_ \"A\" BO_ 1 2;", 3,
        "Attribute integer/ENUM value outside definition range.");
}

// Targets, escapes and the cycle-time rule.
void AddTargetRows()
{
    Row("negative id", "BA_DEF_ BO_ \"A\" INT 0 1;\nBA_ \"A\" BO_ -1 0;", 3,
        "Invalid attribute CAN ID.");
    // 4294967296 is 2^32, the first value that no longer fits the 32-bit ID field.
    Row("id above 32 bits", "BA_DEF_ BO_ \"A\" INT 0 1;\nBA_ \"A\" BO_ 4294967296 0;", 3,
        "Invalid attribute CAN ID.");
    // 536870912 is 2^29. An identifier uses bits 0 to 28 and bit 31 marks an extended frame, so
    // bits 29 and 30 must be clear; the next row sets bit 30.
    Row("id bit 29", "BA_DEF_ BO_ \"A\" INT 0 1;\nBA_ \"A\" BO_ 536870912 0;", 3,
        "Invalid attribute CAN ID.");
    Row("id bit 30", "BA_DEF_ BO_ \"A\" INT 0 1;\nBA_ \"A\" BO_ 1073741824 0;", 3,
        "Invalid attribute CAN ID.");
    Row("id text", "BA_DEF_ BO_ \"A\" INT 0 1;\nBA_ \"A\" BO_ 0x1 0;", 3,
        "Invalid attribute number: 0x1");
    Row("scope differs", "BA_DEF_ BO_ \"A\" INT 0 1;\nBA_ \"A\" SG_ 1 S 0;", 3,
        "Attribute assignment scope differs from definition.");
    // With no scope word the 3 is read as a value for the whole database, which clashes with the
    // BO_ definition.
    Row("no scope word", "BA_DEF_ BO_ \"A\" INT 0 10;\nBA_ \"A\" 3;", 3,
        "Attribute assignment scope differs from definition.");
    // Frame 2 doesn't exist either, but the surplus field is reported: the statement's form is
    // checked before its target is looked up.
    Row("assignment trailing field", "BA_DEF_ BO_ \"A\" INT 0 1;\nBA_ \"A\" BO_ 2 0 0;", 3,
        "Unexpected trailing attribute fields.");
    Row("unresolved frame", "BA_DEF_ BO_ \"A\" INT 0 1;\nBA_ \"A\" BO_ 2 0;", 3,
        "Unresolved attribute frame.");
    // 2147483649 is 2^31 + 1, so it names the extended frame 1. The file holds only the standard
    // frame 1, and the two are different frames.
    Row("extended is another frame", "BA_DEF_ BO_ \"A\" INT 0 1;\nBA_ \"A\" BO_ 2147483649 0;", 3,
        "Unresolved attribute frame.");
    Row("frame of signal", "BA_DEF_ SG_ \"A\" INT 0 1;\nBA_ \"A\" SG_ 2 S 0;", 3,
        "Unresolved attribute frame.");
    Row("unresolved signal", "BA_DEF_ SG_ \"A\" INT 0 1;\nBA_ \"A\" SG_ 1 Missing 0;", 3,
        "Unresolved attribute signal: Missing");
    // The comma is a token of its own and can't be a node name. An undeclared name would pass,
    // since node names are not looked up in the file.
    Row("separator as node name", "BA_DEF_ BU_ \"N\" INT 0 10;\nBA_ \"N\" BU_ , 5;", 3,
        "Expected an attribute keyword or number.");
    Row("invalid escape", "BA_DEF_ BO_ \"A\" STRING;\nBA_ \"A\" BO_ 1 \"bad\\q\";", 3,
        "Invalid attribute escape.");
    // The string never closes either; the bad escape comes first in the text and is therefore the
    // one reported.
    Row("invalid escape in open string", "BA_DEF_ BO_ \"A\" STRING;\nBA_ \"A\" BO_ 1 \"bad\\q", 3,
        "Invalid attribute escape.");
    // The text ends right after the backslash, which counts as half an escape rather than as an
    // open string.
    Row("incomplete escape", "BA_DEF_ BO_ \"A\" STRING;\nBA_ \"A\" BO_ 1 \"end\\", 3,
        "Incomplete attribute escape.");
    Row("unterminated", "BA_DEF_ BO_ \"A\" STRING;\nBA_ \"A\" BO_ 1 \"unterminated;", 3,
        "Unterminated attribute string.");
    Row("negative cycle time",
        "BA_DEF_ BO_ \"GenMsgCycleTime\" INT -1 4294967296;\nBA_DEF_DEF_ \"GenMsgCycleTime\" -1;",
        3, "GenMsgCycleTime must fit unsigned 32-bit milliseconds.");
    // 4294967296 is one more than the unsigned 32-bit maximum, yet inside the HEX range. It shows
    // that the rule covers assignments and HEX definitions too.
    Row("cycle time above 32 bits",
        "BA_DEF_ BO_ \"GenMsgCycleTime\" HEX 0 4294967296;\n"
        "BA_ \"GenMsgCycleTime\" BO_ 1 4294967296;",
        3, "GenMsgCycleTime must fit unsigned 32-bit milliseconds.");
}

} // namespace

void ParserChecks::malformedAttributeStatements_data()
{
    // The names and types must match the QFETCH calls of the test, which look the columns up at
    // run time.
    QTest::addColumn<QByteArray>("statements");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("message");
    AddTokenRows();
    AddDefinitionRows();
    AddValueRows();
    AddTargetRows();
}

void ParserChecks::malformedAttributeStatements()
{
    QFETCH(QByteArray, statements);
    QFETCH(int, line);
    QFETCH(QString, message);
    DbcFiles files;
    const std::string path = files.Write(kFrameF + "\n" + statements.toStdString());
    const DbcParser parser;
    CheckFailure(parser.ParseFileWithDiagnostics(path), parser, path,
                 DbcDiagnosticCode::InvalidAttribute, static_cast<std::size_t>(line),
                 message.toStdString());
}

void ParserChecks::attributeErrorFollowsWarnings()
{
    DbcFiles files;
    // The frame format of line 3 would warn, but an error ends the resolution first.
    const std::string path = files.Write(
        Lines({"UNKNOWN_ data;", kFrameF, "BA_DEF_ BO_ \"VFrameFormat\" ENUM \"J1939PG\";",
               "BA_DEF_DEF_ \"VFrameFormat\" \"J1939PG\";", "BA_ \"Missing\" BO_ 1 0;",
               "VENDOR_EXTENSION_ data;"}));
    const DbcParser parser;
    const DbcParseResult result = parser.ParseFileWithDiagnostics(path);
    RETURN_IF_FAILED(CheckFailure(result, parser, path, DbcDiagnosticCode::InvalidAttribute, 5,
                                  "Undefined attribute: Missing", 3));
    QCOMPARE(result.diagnostics[0].lineNumber, std::size_t{1});
    QCOMPARE(result.diagnostics[1].lineNumber, std::size_t{6});
    QCOMPARE(static_cast<int>(result.diagnostics[1].code),
             static_cast<int>(DbcDiagnosticCode::UnsupportedStatement));
}

void ParserChecks::attributeKeywordsMatchExactly()
{
    DbcFiles files;
    // A tab ends the keyword like a blank. A vertical tab ends the keyword for the reader but
    // not for the passes: dropped quietly.
    const DbcParseResult result = ParseText(
        files, Lines({kFrameF, "BA_DEF_\tBO_ \"Tab\" INT 0 10;", "BA_DEF_\vBO_ \"A\" BLOB;",
                      "BA_\vgarbage", "BA_DEF_DEF_\v\"A\" 1;"}));
    RETURN_IF_FAILED(CheckNoDiagnostics(result));
    QCOMPARE(result.database.frames.size(), std::size_t{1});
    // Only "Tab" was defined. Had the definition with the vertical tab been resolved, its type
    // BLOB would have stopped the parse with an error.
    QCOMPARE(result.database.attributeDefinitions.size(), std::size_t{1});
    QCOMPARE(result.database.attributeDefinitions.at("Tab").integerMaximum, std::int64_t{10});
    QVERIFY(result.database.attributeAssignments.empty());
}

// ---------------------------------------------------------------------------
// Resolution
// ---------------------------------------------------------------------------

namespace
{

// Assignments, then defaults, then definitions, then the frames they address.
const char* const kOrderIndependentFile = R"(BA_ "GenMsgCycleTime" BO_ 1 25;
BA_ "VFrameFormat" BO_ 2147483649 1;
BA_ "Label" SG_ 1 Value "a\"b\\c";
BA_ "NodeLabel" BU_ ECU "node";
BA_ "Environment" EV_ Env 2;
BA_DEF_DEF_ "GenMsgCycleTime" 100;
BA_DEF_DEF_ "VFrameFormat" "StandardCAN";
BA_DEF_DEF_ "Label" "default";
BA_DEF_DEF_ "BusLabel" "CAN";
BA_DEF_DEF_ "Ratio" 1.5e-1;
BA_DEF_ BO_ "GenMsgCycleTime" INT 0 10000;
BA_DEF_ BO_ "VFrameFormat" ENUM "StandardCAN","ExtendedCAN","StandardCAN_FD";
BA_DEF_ SG_ "Label" STRING;
BA_DEF_ "BusLabel" STRING;
BA_DEF_ BO_ "Ratio" FLOAT -1 1;
BA_DEF_ BU_ "NodeLabel" STRING;
BA_DEF_ EV_ "Environment" HEX 0 255;
BO_ 1 Standard: 1 ECU
SG_ Value : 0|8@1+ (1,0) [0|255] "" ECU
BO_ 2147483649 Extended: 1 ECU
SG_ Value : 0|8@1+ (1,0) [0|255] "" ECU)";

// Defaults of every scope, repeated and overriding assignments, three frames.
const char* const kEveryTargetFile = R"(BA_DEF_ BO_ "Period" INT 0 10;
BA_DEF_ BO_ "Only" INT 0 10;
BA_DEF_ SG_ "Unit" STRING;
BA_DEF_ "Bus" FLOAT 0 1;
BA_DEF_ BU_ "Node" INT 0 9;
BA_DEF_ EV_ "Env" INT 0 9;
BA_DEF_DEF_ "Period" 1;
BA_DEF_DEF_ "Unit" "none";
BA_DEF_DEF_ "Bus" 0.5;
BA_DEF_DEF_ "Node" 4;
BA_DEF_DEF_ "Env" 4;
BA_ "Period" BO_ 2 2;
BA_ "Period" BO_ 2 3;
BA_ "Only" BO_ 3 7;
BA_ "Unit" SG_ 3 B "volt";
BA_ "Bus" 0.25;
BA_ "Node" BU_ Nowhere 5;
BA_ "Env" EV_ Nothing 6;
BO_ 1 One: 1 ECU
SG_ A : 0|4@1+ (1,0) [0|15] "" ECU
SG_ B : 4|4@1+ (1,0) [0|15] "" ECU
BO_ 2 Two: 1 ECU
SG_ A : 0|4@1+ (1,0) [0|15] "" ECU
BO_ 3 Three: 1 ECU
SG_ A : 0|4@1+ (1,0) [0|15] "" ECU
SG_ B : 4|4@1+ (1,0) [0|15] "" ECU)";

} // namespace

void ParserChecks::attributeStatementOrderDoesNotMatter()
{
    DbcFiles files;
    const DbcParseResult result = ParseText(files, kOrderIndependentFile);
    RETURN_IF_FAILED(CheckNoDiagnostics(result));
    const DbcDatabase& database = result.database;
    QCOMPARE(database.attributeDefinitions.size(), std::size_t{7});
    const AttributeDefinition& format = database.attributeDefinitions.at("VFrameFormat");
    // Three labels give the indexes 0 to 2. The default was written as a label and is stored as
    // its index, 0 for "StandardCAN".
    QCOMPARE(format.integerMaximum, std::int64_t{2});
    QVERIFY(format.defaultValue == AttributeValue{std::int64_t{0}});
    const AttributeDefinition& environment = database.attributeDefinitions.at("Environment");
    QCOMPARE(static_cast<int>(environment.scope), static_cast<int>(AttributeScope::Environment));
    QCOMPARE(static_cast<int>(environment.type), static_cast<int>(AttributeType::Hex));
    QCOMPARE(environment.integerMaximum, std::int64_t{255});
    QCOMPARE(static_cast<int>(database.attributeDefinitions.at("NodeLabel").scope),
             static_cast<int>(AttributeScope::Node));

    QCOMPARE(database.attributeAssignments.size(), std::size_t{5});
    // Assignments keep the order of the file. This one was written for 2147483649: bit 31 is split
    // off into isExtended and the ID 1 remains.
    const AttributeAssignment& extended = database.attributeAssignments[1];
    QCOMPARE(extended.canId, std::uint32_t{1});
    QVERIFY(extended.isExtended);
    QCOMPARE(Q(database.attributeAssignments[2].targetName), QStringLiteral("Value"));
    QCOMPARE(Q(database.attributeAssignments[3].targetName), QStringLiteral("ECU"));
    QCOMPARE(static_cast<int>(database.attributeAssignments[4].scope),
             static_cast<int>(AttributeScope::Environment));
    QCOMPARE(Q(database.attributeAssignments[4].targetName), QStringLiteral("Env"));
    // Only attributes of database scope land in this map; "BusLabel" gets there through its
    // default, as nothing assigns it.
    QVERIFY(database.attributes == (AttributeMap{{"BusLabel", std::string("CAN")}}));

    const FrameInfo& standard = FrameNamed(database, "Standard");
    // The assigned 25 replaces the default 100 on this frame only. The extended frame below has
    // the same ID number but no assignment, so it shows 100.
    QCOMPARE(standard.cycleTimeMs, std::optional<std::uint32_t>(25));
    QCOMPARE(standard.frameFormat, std::optional<std::string>("StandardCAN"));
    QVERIFY(Entry(standard.attributes, "Ratio") == AttributeValue{0.15});
    // The raw string holds backslash escapes for a quote and a backslash; resolving them leaves
    // a"b\c, which the C++ literal here has to escape again.
    QVERIFY(Entry(standard.signals[0].attributes, "Label") ==
            AttributeValue{std::string("a\"b\\c")});
    const FrameInfo& extendedFrame = FrameNamed(database, "Extended");
    QCOMPARE(extendedFrame.cycleTimeMs, std::optional<std::uint32_t>(100));
    QCOMPARE(extendedFrame.frameFormat, std::optional<std::string>("ExtendedCAN"));
    QVERIFY(!extendedFrame.hasPgn);
    QVERIFY(Entry(extendedFrame.signals[0].attributes, "Label") ==
            AttributeValue{std::string("default")});

    // Building the decode database must carry over the derived frame fields and the attribute maps
    // of both frames and signals. The keys include the extended flag, since the two frames share
    // the ID 1.
    const DecodeDatabase decode = DbcDecodeBuilder().Build(database);
    const auto decoded = decode.FindFrame(FrameKey(1, true));
    QVERIFY(decoded != nullptr);
    QCOMPARE(decoded->cycleTimeMs, std::optional<std::uint32_t>(100));
    QCOMPARE(decoded->frameFormat, std::optional<std::string>("ExtendedCAN"));
    QVERIFY(decoded->attributes == extendedFrame.attributes);
    QVERIFY(decode.FindSignal(SignalKey(FrameKey(1, false), "Value"))->attributes ==
            standard.signals[0].attributes);
}

void ParserChecks::attributeDefaultsReachEveryTarget()
{
    DbcFiles files;
    const DbcParseResult result = ParseText(files, kEveryTargetFile);
    RETURN_IF_FAILED(CheckNoDiagnostics(result));
    const DbcDatabase& database = result.database;
    // One is never assigned and gets the default 1. Two is assigned 2 and then 3, so the later
    // value stays. Three gets 7 for "Only" and the default for "Period". "Only" has no default, so
    // it is missing from the other two maps.
    const AttributeMap expectedFrames[] = {
        {{"Period", std::int64_t{1}}},
        {{"Period", std::int64_t{3}}},
        {{"Only", std::int64_t{7}}, {"Period", std::int64_t{1}}},
    };
    QCOMPARE(database.frames.size(), std::size_t{3});
    for (std::size_t f = 0; f < 3; ++f)
    {
        QVERIFY2(database.frames[f].attributes == expectedFrames[f],
                 database.frames[f].name.c_str());
        for (const SignalInfo& signal : database.frames[f].signals)
        {
            // Index 2 is frame Three, the only one whose signal B is assigned. Signal B of frame
            // One has the same name and must keep the default, which shows that signals are
            // matched within their frame.
            const bool assigned = f == 2 && signal.name == "B";
            QVERIFY(signal.attributes ==
                    (AttributeMap{{"Unit", std::string(assigned ? "volt" : "none")}}));
        }
    }
    // Node and environment values stay in their definitions and assignments only.
    QVERIFY(database.attributes == (AttributeMap{{"Bus", 0.25}}));
    QVERIFY(database.attributeDefinitions.at("Node").defaultValue ==
            AttributeValue{std::int64_t{4}});
    // Both assignments of "Period" to frame 2 are recorded, although only the second reaches the
    // frame.
    QCOMPARE(database.attributeAssignments.size(), std::size_t{7});
    QVERIFY(database.attributeAssignments[0].value == AttributeValue{std::int64_t{2}});
    QVERIFY(database.attributeAssignments[1].value == AttributeValue{std::int64_t{3}});
    // Index 4 is the database assignment. It has no target, so the ID stays 0 and the name empty.
    const AttributeAssignment& bus = database.attributeAssignments[4];
    QCOMPARE(static_cast<int>(bus.scope), static_cast<int>(AttributeScope::Database));
    QCOMPARE(bus.canId, std::uint32_t{0});
    QVERIFY(bus.targetName.empty());
    // No node of this name is declared, and the assignment is accepted and kept all the same.
    QCOMPARE(Q(database.attributeAssignments[5].targetName), QStringLiteral("Nowhere"));
    // The two frame fields come from the names GenMsgCycleTime and VFrameFormat alone; "Period"
    // has the same shape but sets neither.
    QVERIFY(!database.frames[0].cycleTimeMs && !database.frames[0].frameFormat);
}

void ParserChecks::attributeLimits()
{
    DbcFiles files;
    const DbcParseResult result = ParseText(
        files,
        Lines({"BA_DEF_ BO_ \"GenMsgCycleTime\" INT 0 4294967295;",
               "BA_DEF_DEF_ \"GenMsgCycleTime\" 0;", "BA_ \"GenMsgCycleTime\" BO_ 1 4294967295;",
               "BA_DEF_ \"Wide\" INT -9223372036854775808 9223372036854775807;",
               "BA_DEF_DEF_ \"Wide\" -9223372036854775808;",
               "BA_DEF_ SG_ \"State\" ENUM \"off\",\"on\";", "BA_DEF_DEF_ \"State\" 1;",
               "BA_DEF_ BO_ \"Same\" FLOAT 2.5 2.5;", "BA_ \"Same\" BO_ +2048 2.5;",
               "BA_DEF_ BO_ \"Point\" INT 5 5;", "BA_ \"Point\" BO_ 1 5;",
               "BA_DEF_ BO_ \"Mask\" HEX 5 5;", "BA_ \"Mask\" BO_ 1 5;", kFrameF,
               "BO_ 2 Empty: 0 ECU", "BO_ 2048 Wide: 0 ECU"}));
    RETURN_IF_FAILED(CheckNoDiagnostics(result));
    const DbcDatabase& database = result.database;
    // 4294967295 is 2^32 - 1, the longest cycle time that fits.
    QCOMPARE(database.frames[0].cycleTimeMs, std::optional<std::uint32_t>(4294967295u));
    // A default of 0 counts as a cycle time; it must not be mistaken for a missing one.
    QCOMPARE(database.frames[1].cycleTimeMs, std::optional<std::uint32_t>(0));
    QVERIFY(!database.frames[0].frameFormat && !database.frames[1].frameFormat);
    QVERIFY(Entry(database.attributes, "Wide") ==
            AttributeValue{std::numeric_limits<std::int64_t>::min()});
    // An ENUM default may also be written as an index. The file has no signals, so the value can
    // be seen only in the definition.
    QVERIFY(database.attributeDefinitions.at("State").defaultValue ==
            AttributeValue{std::int64_t{1}});
    // "2048" names the extended frame 2048.
    QVERIFY(Entry(database.frames[2].attributes, "Same") == AttributeValue{2.5});
    // Index 1 is the assignment to "+2048". Bit 31 isn't set there, but 2048 is above the 11-bit
    // limit, so both the assignment and the BO_ line mean an extended frame.
    QVERIFY(database.attributeAssignments[1].isExtended);
    // Both bounds belong to the range, so a range from 5 to 5 accepts exactly 5.
    QVERIFY(Entry(database.frames[0].attributes, "Point") == AttributeValue{std::int64_t{5}});
    QVERIFY(Entry(database.frames[0].attributes, "Mask") == AttributeValue{std::int64_t{5}});
}

void ParserChecks::frameFormatWarnings()
{
    DbcFiles files;
    const std::string path = files.Write(
        Lines({"BA_DEF_ BO_ \"VFrameFormat\" ENUM "
               "\"StandardCAN\",\"ExtendedCAN\",\"J1939PG\",\"StandardCAN_FD\";",
               "BA_DEF_DEF_ \"VFrameFormat\" \"StandardCAN_FD\";", "BA_ \"VFrameFormat\" BO_ 1 2;",
               "BA_ \"VFrameFormat\" BO_ 2147483649 0;", kFrameF, "BO_ 2147483649 E: 0 ECU",
               "BO_ 2 Default: 0 ECU", "BO_ 3 Wide: 0 ECU", "BA_ \"VFrameFormat\" BO_ 3 0;",
               "BA_ \"VFrameFormat\" BO_ 3 1;", "BA_ \"VFrameFormat\" BO_ 2148 1;",
               "BO_ 2148 Big: 0 ECU"}));
    const DbcParseResult result = DbcParser(DbcParserOptions{true}).ParseFileWithDiagnostics(path);
    QVERIFY(!result.HasErrors());
    // Five frames give four warnings, in the order of the frames and not of the lines: 3, 4, 2,
    // 10. Each carries the line that set the value. Frame 2148 is above 2047 and so extended,
    // which agrees with its "ExtendedCAN" and gives no warning.
    QCOMPARE(result.diagnostics.size(), std::size_t{4});
    RETURN_IF_FAILED(
        CheckFrameFormatWarning(result.diagnostics[0], path, 3,
                                "Unsupported VFrameFormat 'J1939PG' is preserved; decoding may be "
                                "incomplete."));
    RETURN_IF_FAILED(
        CheckFrameFormatWarning(result.diagnostics[1], path, 4,
                                "VFrameFormat 'StandardCAN' conflicts with the BO_ CAN ID; ID "
                                "interpretation is unchanged."));
    RETURN_IF_FAILED(
        CheckFrameFormatWarning(result.diagnostics[2], path, 2,
                                "Unsupported VFrameFormat 'StandardCAN_FD' is preserved; "
                                "decoding may be incomplete."));
    RETURN_IF_FAILED(
        CheckFrameFormatWarning(result.diagnostics[3], path, 10,
                                "VFrameFormat 'ExtendedCAN' conflicts with the BO_ CAN ID; ID "
                                "interpretation is unchanged."));
    const DbcDatabase& database = result.database;
    QCOMPARE(database.frames[0].frameFormat, std::optional<std::string>("J1939PG"));
    // The format text changes nothing about the frame: "J1939PG" on a standard ID neither makes it
    // extended nor gives it a PGN.
    QVERIFY(!database.frames[0].hasPgn && !database.frames[0].isExtended);
    // The reverse case: "StandardCAN" leaves the extended flag and the PGN from the ID in place.
    QVERIFY(database.frames[1].isExtended && database.frames[1].hasPgn);
    QCOMPARE(database.frames[1].canId, std::uint32_t{1});
    QCOMPARE(database.frames[1].frameFormat, std::optional<std::string>("StandardCAN"));
    QCOMPARE(database.frames[2].frameFormat, std::optional<std::string>("StandardCAN_FD"));
    QCOMPARE(database.frames[3].frameFormat, std::optional<std::string>("ExtendedCAN"));
    QCOMPARE(database.frames[4].frameFormat, std::optional<std::string>("ExtendedCAN"));
}

// ---------------------------------------------------------------------------
// Numbers
// ---------------------------------------------------------------------------

namespace
{

std::string AcceptedNumbersFile()
{
    // Covers signs, leading zeros, a point without digits before or after it, and exponents. "007"
    // is decimal 7, and HEX values are written in decimal too. 1e-320 is below the smallest normal
    // double but can still be represented, unlike 1e-9999, which is rejected.
    return Lines({kFrameF, "BO_ 2 G: 0 ECU",
                  "BA_DEF_ BO_ \"I\" INT -9223372036854775808 +9223372036854775807;",
                  "BA_DEF_DEF_ \"I\" -9223372036854775808;",
                  "BA_ \"I\" BO_ 1 +9223372036854775807;", "BA_DEF_ BO_ \"H\" HEX -10 +10;",
                  "BA_DEF_DEF_ \"H\" +0;", "BA_ \"H\" BO_ 1 -10;", "BA_ \"H\" BO_ +2 007;",
                  "BA_DEF_ BO_ \"F\" FLOAT -1.25e+2 +2.5E2;", "BA_DEF_DEF_ \"F\" +.5;",
                  "BA_ \"F\" BO_ 1 -1.25e+2;", "BA_DEF_ \"R\" FLOAT 0 1;",
                  "BA_DEF_DEF_ \"R\" 1.5e-1;", "BA_DEF_ \"Tiny\" FLOAT -1 1.;",
                  "BA_DEF_DEF_ \"Tiny\" 1e-320;"});
}

void CheckAcceptedNumbers(const DbcParseResult& result)
{
    RETURN_IF_FAILED(CheckNoDiagnostics(result));
    const DbcDatabase& database = result.database;
    const AttributeDefinition& integer = database.attributeDefinitions.at("I");
    QCOMPARE(integer.integerMinimum, std::numeric_limits<std::int64_t>::min());
    QCOMPARE(integer.integerMaximum, std::numeric_limits<std::int64_t>::max());
    const AttributeDefinition& real = database.attributeDefinitions.at("F");
    QCOMPARE(real.minimum, -125.0);
    QCOMPARE(real.maximum, 250.0);
    QCOMPARE(database.attributeDefinitions.at("Tiny").maximum, 1.0);
    // Frame 1 shows the assigned values; frame 2 below takes the defaults except for "H", which
    // line "BO_ +2 007" sets to 7.
    const AttributeMap first{
        {"F", -125.0}, {"H", std::int64_t{-10}}, {"I", std::numeric_limits<std::int64_t>::max()}};
    QVERIFY(database.frames[0].attributes == first);
    const AttributeMap second{
        {"F", 0.5}, {"H", std::int64_t{7}}, {"I", std::numeric_limits<std::int64_t>::min()}};
    QVERIFY(database.frames[1].attributes == second);
    QVERIFY(database.attributes == (AttributeMap{{"R", 0.15}, {"Tiny", 1e-320}}));
}

} // namespace

void ParserChecks::attributeNumbersIgnoreLocale()
{
    DbcFiles files;
    const std::string path = files.Write(AcceptedNumbersFile());
    // Runs before the locale is switched, so the accepted numbers are checked even where the test
    // is skipped afterwards.
    RETURN_IF_FAILED(CheckAcceptedNumbers(DbcParser().ParseFileWithDiagnostics(path)));
    const GlobalLocale german("de_DE.UTF-8");
    if (!german.Active())
    {
        QSKIP("The locale de_DE.UTF-8 is not installed (Debian: locales-all).");
    }
    // Proves that the comma is really the decimal point now; without that, the second parse would
    // show nothing. A reader that followed the locale would stop at the point in "1.5e-1" and miss
    // 0.15.
    QCOMPARE(std::use_facet<std::numpunct<char>>(std::locale()).decimal_point(), ',');
    CheckAcceptedNumbers(DbcParser().ParseFileWithDiagnostics(path));
}

void ParserChecks::rejectedAttributeNumbers_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("integerOnly");
    // These are invalid for every numeric type. The last two look like numbers, but one is too
    // large for a double and the other too small to be told from 0.
    for (const char* number : {"+", "-", "++1", "+-1", "--1", "-+1", "1x", "0x10", "nan", "inf",
                               "-inf", "1e9999", "1e-9999"})
    {
        QTest::newRow(number) << QString(number) << false;
    }
    // These are valid as FLOAT and invalid only for INT and HEX: the first two are one step
    // outside the signed 64-bit range, and the others use a point or an exponent. "1e2" is refused
    // although it equals 100.
    for (const char* number : {"9223372036854775808", "-9223372036854775809", "1.5", "1e2"})
    {
        QTest::newRow(number) << QString(number) << true;
    }
}

// Rejected as either bound of a definition on line 1, or as the default or the value on
// line 2 after a valid definition.
void ParserChecks::rejectedAttributeNumbers()
{
    QFETCH(QString, number);
    QFETCH(bool, integerOnly);
    const std::string text = number.toStdString();
    const std::string message = "Invalid attribute number: " + text;
    DbcFiles files;
    const DbcParser parser;
    std::vector<std::string> types{"INT", "HEX"};
    // FLOAT is tried only for text that no type accepts, so "nan" runs through 3 types with 4
    // cases each, 12 parses, and "1.5" through 2 types and 8 parses.
    if (!integerOnly)
    {
        types.push_back("FLOAT");
    }
    for (const std::string& type : types)
    {
        const std::string definition = "BA_DEF_ BO_ \"A\" " + type + " -1 1;";
        const std::pair<std::string, std::size_t> cases[] = {
            {"BA_DEF_ BO_ \"A\" " + type + " " + text + " 1;", 1},
            {"BA_DEF_ BO_ \"A\" " + type + " -1 " + text + ";", 1},
            {definition + "\nBA_DEF_DEF_ \"A\" " + text + ";", 2},
            {definition + "\nBA_ \"A\" BO_ 1 " + text + ";", 2},
        };
        for (const auto& [statements, line] : cases)
        {
            const std::string path = files.Write(statements + "\n" + kFrameF);
            RETURN_IF_FAILED(CheckFailure(parser.ParseFileWithDiagnostics(path), parser, path,
                                          DbcDiagnosticCode::InvalidAttribute, line, message));
        }
    }
}

// ---------------------------------------------------------------------------
// Long inputs
// ---------------------------------------------------------------------------

void ParserChecks::longEnumDefinition()
{
    DbcFiles files;
    // The default names the last of 10000 labels, so the lookup by label is tested at the far end.
    // Its index is 9999, as indexes start at 0.
    const DbcParseResult result =
        ParseText(files, Lines({kFrameF, EnumDefinition(10000), "BA_DEF_DEF_ \"Mode\" \"L9999\";",
                                "BA_ \"Mode\" BO_ 1 5000;"}));
    RETURN_IF_FAILED(CheckNoDiagnostics(result));
    const AttributeDefinition& mode = result.database.attributeDefinitions.at("Mode");
    QCOMPARE(mode.enumValues.size(), std::size_t{10000});
    QCOMPARE(Q(mode.enumValues[1234]), QStringLiteral("L1234"));
    QCOMPARE(mode.integerMaximum, std::int64_t{9999});
    QVERIFY(mode.defaultValue == AttributeValue{std::int64_t{9999}});
    QVERIFY(Entry(result.database.frames[0].attributes, "Mode") ==
            AttributeValue{std::int64_t{5000}});

    // Compares 1000 with 10000 labels. Testing every label against all earlier ones for duplicates
    // would be quadratic and exceed the limit.
    CheckLinear(
        [](int labels, DbcDatabase& database, std::vector<std::string>& statements)
        {
            database.frames = NumberedFrames(1);
            statements = {EnumDefinition(labels),
                          "BA_DEF_DEF_ \"Mode\" \"L" + std::to_string(labels - 1) + "\";"};
        },
        1000);
}

void ParserChecks::megabyteAttributeString()
{
    std::string resolved;
    // 2^20 is 1048576 characters, counted before the escapes are added.
    const std::string written = EscapedText(std::size_t{1} << 20, resolved);
    DbcFiles files;
    QElapsedTimer timer;
    timer.start();
    const DbcParseResult result =
        ParseText(files, Lines({kFrameF, "BA_DEF_ BO_ \"Text\" STRING;",
                                "BA_ \"Text\" BO_ 1 \"" + written + "\";"}));
    // A coarse limit of 20 seconds that includes writing the file; the finer test of growth
    // follows in CheckLinear.
    QVERIFY(timer.elapsed() < 20000);
    RETURN_IF_FAILED(CheckNoDiagnostics(result));
    const AttributeValue value = Entry(result.database.frames[0].attributes, "Text");
    QVERIFY(value == AttributeValue{resolved});

    // Compares 100000 with 1000000 characters, so a resolver that copies the text again for each
    // escape would show up.
    CheckLinear(
        [](int size, DbcDatabase& database, std::vector<std::string>& statements)
        {
            std::string unused;
            database.frames = NumberedFrames(1);
            statements = {"BA_DEF_ BO_ \"Text\" STRING;",
                          "BA_ \"Text\" BO_ 0 \"" +
                              EscapedText(static_cast<std::size_t>(size), unused) + "\";"};
        },
        100000);
}

void ParserChecks::manyAssignmentsResolveLinearly()
{
    const auto make = [](int frames, DbcDatabase& database, std::vector<std::string>& statements)
    {
        database.frames = NumberedFrames(frames);
        // The default 100000 differs from every assigned value, which are 0 to 99999, so a frame
        // whose assignment got lost is noticed. The range also caps the test: more than 100001
        // frames would assign values outside it.
        statements = {"BA_DEF_ BO_ \"GenMsgCycleTime\" INT 0 100000;",
                      "BA_DEF_DEF_ \"GenMsgCycleTime\" 100000;"};
        for (int i = 0; i < frames; ++i)
        {
            // Extended IDs are written with bit 31 set: frame 2048 becomes 2147485696.
            const std::uint32_t id = i > 2047 ? 0x80000000u + static_cast<std::uint32_t>(i)
                                              : static_cast<std::uint32_t>(i);
            statements.push_back("BA_ \"GenMsgCycleTime\" BO_ " + std::to_string(id) + " " +
                                 std::to_string(i) + ";");
        }
    };
    DbcDatabase database;
    std::vector<std::string> statements;
    make(100000, database, statements);
    DbcParseContext context = ContextOf(database);
    for (const std::string& statement : statements)
    {
        context.pendingAttributes.push_back(PendingAttribute{statement, 1});
    }
    std::vector<DbcDiagnostic> diagnostics;
    context.ResolveAttributes("many.dbc", diagnostics);
    QVERIFY(diagnostics.empty());
    QCOMPARE(database.attributeAssignments.size(), std::size_t{100000});
    for (std::size_t i = 0; i < database.frames.size(); ++i)
    {
        // Each frame was assigned its own index as cycle time, so a value that reached the wrong
        // frame fails here.
        QCOMPARE(database.frames[i].cycleTimeMs, std::optional<std::uint32_t>(i));
    }
    // Compares 10000 with 100000 frames, which stays within the range of the definition. Searching
    // the frame list anew for each assignment would be quadratic.
    CheckLinear(make, 10000);
}

// ---------------------------------------------------------------------------
// Handler and resolution on a context of their own
// ---------------------------------------------------------------------------

void CoverageChecks::attributeHandlerOnlyStores()
{
    DbcDatabase database;
    DbcParseContext context = ContextOf(database);
    const DbcStatementDispatcher dispatcher;
    // All three are malformed. Dispatching must still accept them, because it looks at the keyword
    // only and leaves the rest to the resolution.
    const std::string statements[] = {"BA_DEF_ anything", "BA_DEF_DEF_\t\"x\"", "BA_ broken"};
    for (std::size_t i = 0; i < std::size(statements); ++i)
    {
        context.lineNumber = 10 + i;
        QVERIFY(dispatcher.Dispatch(statements[i], context));
    }
    // This keyword merely begins like BA_DEF_; it must be left unhandled rather than stored as a
    // definition.
    QVERIFY(!dispatcher.Dispatch("BA_DEF_REL_ BU_SG_REL_ \"R\" INT 0 1;", context));
    QCOMPARE(context.pendingAttributes.size(), std::size_t{3});
    for (std::size_t i = 0; i < std::size(statements); ++i)
    {
        QCOMPARE(Q(context.pendingAttributes[i].statement), Q(statements[i]));
        QCOMPARE(context.pendingAttributes[i].lineNumber, 10 + i);
    }
    // Storing must not touch the model; definitions and values appear only through
    // ResolveAttributes.
    QVERIFY(IsEmptyModel(database));

    std::vector<DbcDiagnostic> diagnostics;
    try
    {
        context.ResolveAttributes("file.dbc", diagnostics);
        QFAIL("the resolution accepted a broken statement");
    }
    catch (const DbcDiagnosticError& error)
    {
        QCOMPARE(error.diagnostic.lineNumber, std::size_t{10});
        QCOMPARE(static_cast<int>(error.diagnostic.code),
                 static_cast<int>(DbcDiagnosticCode::InvalidAttribute));
        QCOMPARE(Q(error.what()),
                 QStringLiteral("file.dbc:10: Attribute statement requires a semicolon."));
    }
    // The error travels in the exception alone; the vector receives nothing.
    QVERIFY(diagnostics.empty());
}

// A host may fill frame attributes by hand; values that name no cycle time or label leave
// the frame fields empty instead of failing.
void CoverageChecks::frameFieldsOfHandFilledModel()
{
    DbcDatabase database;
    database.frames = NumberedFrames(3);
    // Frame 0 holds text where a number belongs, frame 1 a negative number and frame 2 a usable
    // 20. No statement is pending and no definition exists, so the resolution only derives the
    // frame fields from these maps.
    database.frames[0].attributes = {{"GenMsgCycleTime", std::string("fast")},
                                     {"VFrameFormat", std::int64_t{0}}};
    database.frames[1].attributes = {{"GenMsgCycleTime", std::int64_t{-1}},
                                     {"VFrameFormat", std::int64_t{1}}};
    database.frames[2].attributes = {{"GenMsgCycleTime", std::int64_t{20}},
                                     {"VFrameFormat", std::string("ExtendedCAN")}};
    DbcParseContext context = ContextOf(database);
    std::vector<DbcDiagnostic> diagnostics;
    context.ResolveAttributes("host.dbc", diagnostics);
    QVERIFY(diagnostics.empty());
    QVERIFY(!database.frames[0].cycleTimeMs && !database.frames[1].cycleTimeMs);
    QCOMPARE(database.frames[2].cycleTimeMs, std::optional<std::uint32_t>(20));

    // Now a definition with a single label is added, which lets an index be turned into a format
    // name.
    AttributeDefinition format;
    format.scope = AttributeScope::Frame;
    format.type = AttributeType::Enum;
    format.enumValues = {"ExtendedCAN"};
    database.attributeDefinitions.emplace("VFrameFormat", format);
    // Resolving again on the same context is allowed, as the fields are derived afresh from the
    // attributes.
    context.ResolveAttributes("host.dbc", diagnostics);
    QCOMPARE(database.frames[0].frameFormat, std::optional<std::string>("ExtendedCAN"));
    // Index 1 lies beyond the single label, and frame 2 holds text instead of an index; both leave
    // the format empty.
    QVERIFY(!database.frames[1].frameFormat && !database.frames[2].frameFormat);
    // Frame 0 is a standard frame that now claims "ExtendedCAN", which gives the one warning. No
    // statement set the value, so its line number is 0.
    QCOMPARE(diagnostics.size(), std::size_t{1});
    QCOMPARE(diagnostics[0].lineNumber, std::size_t{0});
}
