/*
 * Feeds comment (CM_) and value-description (VAL_) statements to the DBC parser and checks the
 * resulting model, diagnostics and pending records. Many checks write a text through DbcFiles,
 * parse it by path and inspect the model from ParseClean, or hand the path to VerifyFailure when
 * one final error is expected. Others run a statement handler directly on a context over a
 * hand-built database, and resolve the pending records as a second step. Handlers only collect;
 * matching to frames and signals comes later, so a statement may stand before its frame.
 * Resolution writes into the caller's database, which must outlive the context.
 */
#include "parser_checks.h"

#include "check_support.h"
#include "dbc_parser.h"
#include "dbc_statement_handler.h"

#include <QTest>

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <stdexcept>
#include <string>

namespace
{

// The frame has one byte and kStateLine fills exactly its eight bits, so the two lines fit
// together. Both form a standard frame with identifier 1, which the CM_ and VAL_ statements below
// refer to.
const std::string kFrameLine = "BO_ 1 Frame: 1 ECU";
const std::string kStateLine = "SG_ State : 0|8@1+ (1,0) [0|255] \"\" ECU";
// Takes 64 bits and so needs an 8-byte frame: texts that use it write "BO_ 1 Frame: 8 ECU" instead
// of kFrameLine. The width leaves room for keys far above 255, such as the thousands in
// longValueStatement.
const std::string kWideStateLine = "SG_ State : 0|64@1+ (1,0) [0|2e20] \"\" ECU";

// Adds the line end after the last line too, and an empty string becomes a blank line that counts.
// Element n of the list, counted from 1, is therefore line n of the file as long as no element
// contains a line end itself; the expected line numbers below rest on this.
std::string JoinLines(std::initializer_list<std::string> lines, const std::string& lineEnd = "\n")
{
    std::string text;
    for (const std::string& line : lines)
    {
        text += line + lineEnd;
    }
    return text;
}

// Compares the identifier and the extended flag, because standard 1 and extended 1 are two
// different frames. The first match wins. The result points into the database, so it is valid only
// while that object lives and its frame list does not grow.
const FrameInfo* FindFrame(const DbcDatabase& database, std::uint32_t canId, bool isExtended)
{
    for (const FrameInfo& frame : database.frames)
    {
        if (frame.canId == canId && frame.isExtended == isExtended)
        {
            return &frame;
        }
    }
    return nullptr;
}

// Null means that either the frame or the signal was not found. Names are compared exactly,
// including case, and the first match wins.
const SignalInfo* FindSignal(const DbcDatabase& database, std::uint32_t canId, bool isExtended,
                             const std::string& name)
{
    const FrameInfo* frame = FindFrame(database, canId, isExtended);
    if (frame == nullptr)
    {
        return nullptr;
    }
    for (const SignalInfo& signal : frame->signals)
    {
        if (signal.name == name)
        {
            return &signal;
        }
    }
    return nullptr;
}

// The argument type selects the kind of raw value, so the parameter must stay a 64-bit unsigned
// type. As map keys, Unsigned(0) and Signed(0) differ although the number is the same;
// FindValueDescription bridges the two, as valueDescriptionEscapesAndKeys shows.
RawSignalValue Unsigned(std::uint64_t value)
{
    return RawSignalValue{value};
}
RawSignalValue Signed(std::int64_t value)
{
    return RawSignalValue{value};
}

// The parse ends with exactly one Error, after `warnings` warnings, and ParseFile
// reports the same error with its location.
void VerifyFailure(const std::string& path, DbcDiagnosticCode code, std::size_t line,
                   const std::string& message, std::size_t warnings = 0)
{
    const DbcParseResult result = DbcParser().ParseFileWithDiagnostics(path);
    // A failed QVERIFY or QCOMPARE returns from this helper only, not from the check that called
    // it. Callers with further steps therefore wrap the call in RETURN_IF_FAILED.
    QVERIFY(result.HasErrors());
    // Frames read before the error must not leak out: a failed parse gives an empty model.
    QVERIFY(result.database.frames.empty());
    // The error must be the last entry, even when its line comes before that of a warning.
    QCOMPARE(result.diagnostics.size(), warnings + 1);
    const DbcDiagnostic& error = result.diagnostics.back();
    QCOMPARE(error.severity, DbcDiagnosticSeverity::Error);
    QCOMPARE(error.code, code);
    QCOMPARE(error.filePath, path);
    QCOMPARE(error.lineNumber, line);
    QCOMPARE(error.message, message);
    try
    {
        // The throwing entry point reads the same file again. Its exception text must be the path,
        // the line and the message, for instance a path followed by ":5: Invalid CAN ID: bad".
        DbcParser().ParseFile(path);
        QFAIL("ParseFile accepted a failing file");
    }
    catch (const std::runtime_error& failure)
    {
        QCOMPARE(std::string(failure.what()), path + ":" + std::to_string(line) + ": " + message);
    }
}

// Qt's check macros contain a plain return and cannot be used in a function that returns a value.
// Hence an unexpected diagnostic, even a mere warning, is printed and turned into an empty
// database. Callers must test the frame count or a found pointer before they index into the
// result.
DbcDatabase ParseClean(const std::string& path)
{
    const DbcParseResult result = DbcParser().ParseFileWithDiagnostics(path);
    if (!result.diagnostics.empty())
    {
        const DbcDiagnostic& first = result.diagnostics.front();
        qWarning("unexpected diagnostic at line %zu: %s", first.lineNumber, first.message.c_str());
    }
    return result.diagnostics.empty() ? result.database : DbcDatabase{};
}

// A model of one frame (identifier 1) with one signal State, both commented.
DbcDatabase CommentedModel()
{
    DbcDatabase database;
    FrameInfo frame;
    frame.name = "Frame";
    frame.canId = 1;
    frame.dlc = 1;
    // Both comments are filled in beforehand so that a check can tell an untouched text from one
    // that was cleared or replaced.
    frame.comment = "Existing frame comment";
    SignalInfo signal;
    signal.name = "State";
    signal.length = 8;
    signal.comment = "Existing signal comment";
    // push_back stores copies, so the signal has to be complete before it enters the frame, and
    // the frame before it enters the database.
    frame.signals.push_back(signal);
    database.frames.push_back(frame);
    return database;
}

} // namespace

void ParserChecks::commentsAcrossLinesWithCrlf()
{
    DbcFiles files;
    // 2147483649 is 2147483648 + 1: the top bit marks an extended frame and the rest is identifier
    // 1. The file thus holds a standard and an extended frame with the same identifier, and the
    // comments of one must not reach the other.
    std::string text = JoinLines(
        {"CM_\tBO_\t1\t\"First\";", "CM_\tSG_\t1\tState\t\"  Line one  ", "",
         "\tBO_ is text; \\\"quoted\\\" and \\\\slash\"\t;", "CM_ BO_ 2147483649 \"Extended\";",
         "CM_ SG_ 2147483649 State \"Extended signal\";", "BO_ 1 Standard: 1 ECU",
         "CM_ BO_ 1 \"Last\";", kStateLine, "BO_ 2147483649 Extended: 1 ECU", kStateLine},
        "\r\n");
    // Drops the final "\r\n", two characters, so that the last statement has to be read without a
    // line end.
    text.resize(text.size() - 2); // no line end after the last line
    const DbcDatabase database = ParseClean(files.Write(text));
    QCOMPARE(database.frames.size(), std::size_t{2});

    const FrameInfo* standard = FindFrame(database, 1, false);
    const FrameInfo* extended = FindFrame(database, 1, true);
    QVERIFY(standard != nullptr && extended != nullptr);
    QCOMPARE(standard->comment, std::string("Last"));
    // Lines are joined with "\n" alone, the carriage returns are gone, and blanks inside the
    // quotes survive. The blank line shows up as two line ends in a row.
    QCOMPARE(standard->signals.at(0).comment,
             std::string("  Line one  \n\n\tBO_ is text; \"quoted\" and \\slash"));
    QCOMPARE(extended->comment, std::string("Extended"));
    QCOMPARE(extended->signals.at(0).comment, std::string("Extended signal"));
}

// Pairs two spellings of one identifier. Above 2047, the largest 11-bit number, an identifier
// counts as extended even without the flag, so 2048 and 2147483648 + 2048 = 2147485696 name the
// same frame. Likewise 536870911, the largest 29-bit number, matches 2684354559, in both
// directions.
void ParserChecks::commentIdentifierForms_data()
{
    QTest::addColumn<QByteArray>("commentId");
    QTest::addColumn<QByteArray>("frameId");
    QTest::newRow("zero") << QByteArray("0") << QByteArray("0");
    QTest::newRow("largest standard") << QByteArray("2047") << QByteArray("2047");
    QTest::newRow("2048 is extended") << QByteArray("2048") << QByteArray("2147485696");
    QTest::newRow("29-bit maximum") << QByteArray("536870911") << QByteArray("2684354559");
    QTest::newRow("flagged maximum") << QByteArray("2684354559") << QByteArray("536870911");
}

void ParserChecks::commentIdentifierForms()
{
    QFETCH(QByteArray, commentId);
    QFETCH(QByteArray, frameId);
    DbcFiles files;
    const std::string id = commentId.toStdString();
    // The comments use one spelling and the frame the other, and the comments come first. They can
    // only arrive if both spellings are reduced to the same identifier and flag before they are
    // compared.
    const DbcDatabase database = ParseClean(files.Write(
        JoinLines({"CM_ BO_ " + id + " \"Frame\";", "CM_ SG_ " + id + " State \"Signal\";",
                   "BO_ " + frameId.toStdString() + " Frame: 1 ECU", kStateLine})));
    QCOMPARE(database.frames.size(), std::size_t{1});
    QCOMPARE(database.frames[0].comment, std::string("Frame"));
    QCOMPARE(database.frames[0].signals.at(0).comment, std::string("Signal"));
}

// Frame 1 has its comments replaced by empty ones after the frame, frame 2 by other texts, and
// frame 3 keeps the ones given before it.
void ParserChecks::commentsLastOneWins()
{
    DbcFiles files;
    // Comments may stand before their frame; a later one replaces an earlier, even an empty one.
    const DbcDatabase database = ParseClean(files.Write(JoinLines({
        "CM_ BO_ 1 \"Early\";",
        "CM_ SG_ 1 State \"Early\";",
        "CM_ BO_ 2 \"First\";",
        "CM_ SG_ 2 State \"First\";",
        "CM_\tBO_ 3 \"Frame\";",
        "CM_\tSG_ 3 State \"Signal\";",
        kFrameLine,
        kStateLine,
        "BO_ 2 Second: 2 ECU",
        kStateLine,
        "SG_ Other : 8|8@1+ (1,0) [0|255] \"\" ECU",
        "BO_ 3 Third: 1 ECU",
        kStateLine,
        "CM_ BO_ 2 \"Last\";",
        "CM_ SG_ 2 State \"Last\";",
        "CM_ BO_ 1 \"\";",
        "CM_ SG_ 1 State \"\";",
    })));
    QCOMPARE(database.frames.size(), std::size_t{3});
    QCOMPARE(database.frames[0].comment, std::string());
    QCOMPARE(database.frames[0].signals[0].comment, std::string());
    QCOMPARE(database.frames[1].comment, std::string("Last"));
    QCOMPARE(database.frames[1].signals[0].comment, std::string("Last"));
    // Other shares frame 2 with State but is never named in a comment, so it must stay empty.
    QCOMPARE(database.frames[1].signals[1].comment, std::string());
    QCOMPARE(database.frames[2].comment, std::string("Frame"));
    QCOMPARE(database.frames[2].signals[0].comment, std::string("Signal"));
}

void ParserChecks::commentLineCountingGoesOn()
{
    DbcFiles files;
    const std::string path =
        files.Write(JoinLines({"CM_ BO_ 1 \"Line one", "Line two\";", "BO_ 1 Frame: 0 ECU",
                               "UNKNOWN_ value", "BO_ bad Frame: 0 ECU"}));
    // Without the early return a failed parse check would go on to front() on a list that may be
    // empty, which is undefined.
    RETURN_IF_FAILED(
        VerifyFailure(path, DbcDiagnosticCode::InvalidStatement, 5, "Invalid CAN ID: bad", 1));
    const DbcParseResult result = DbcParser().ParseFileWithDiagnostics(path);
    QCOMPARE(result.diagnostics.front().severity, DbcDiagnosticSeverity::Warning);
    QCOMPARE(result.diagnostics.front().lineNumber, std::size_t{4});
}

// Rows hold a statement and the message it must cause. Some fail while the statement is read, the
// "Unresolved" ones only when it is matched to the model; the check treats both alike.
void ParserChecks::malformedComments_data()
{
    QTest::addColumn<QByteArray>("statement");
    QTest::addColumn<QByteArray>("message");
    const auto row = [](const char* name, const std::string& statement, const std::string& message)
    {
        QTest::newRow(name) << QByteArray::fromStdString(statement)
                            << QByteArray::fromStdString(message);
    };
    row("no identifier", "CM_ BO_", "Missing CAN ID in CM_ statement.");
    // Texts that are not plain decimal digits, and 4294967296, which is 2 to the power 32 and does
    // not fit 32 bits. These are reported as invalid with their text, unlike the next list.
    for (const char* id : {"-1", "+1", "1x", "0x1", "4294967296"})
    {
        const std::string message = std::string("Invalid CAN ID: ") + id;
        // The temporary string behind c_str() lives until the end of the call, which is long
        // enough for the row to be added.
        row(("frame id " + std::string(id)).c_str(), std::string("CM_ BO_ ") + id + " \"Text\";",
            message);
        row(("signal id " + std::string(id)).c_str(),
            std::string("CM_ SG_ ") + id + " State \"Text\";", message);
    }
    // Numbers that fit 32 bits but have bit 29 or 30 set: 536870912 is bit 29, 1073741824 is bit
    // 30, 2684354560 is the extended flag plus bit 29, and 4294967295 has both with the flag. None
    // leaves a 29-bit identifier once the flag is taken off.
    for (const char* id : {"536870912", "1073741824", "2684354560", "4294967295"})
    {
        const std::string message = "CAN ID exceeds the 29-bit identifier range.";
        row(("frame range " + std::string(id)).c_str(), std::string("CM_ BO_ ") + id + " \"Text\";",
            message);
        row(("signal range " + std::string(id)).c_str(),
            std::string("CM_ SG_ ") + id + " State \"Text\";", message);
    }
    // The identifier reaches to the next whitespace, so the glued text becomes part of it and
    // appears in the message.
    row("quote glued to identifier", "CM_ BO_ 1\"Text\";", "Invalid CAN ID: 1\"Text\";");
    row("no signal name", "CM_ SG_ 1 \"Text\";",
        "Missing or invalid signal name in CM_ statement.");
    row("semicolon in name", "CM_ SG_ 1 Sta;te \"Text\";",
        "Missing or invalid signal name in CM_ statement.");
    row("quote glued to name", "CM_ SG_ 1 State\"Text\";",
        "Missing or invalid signal name in CM_ statement.");
    row("text without quotes", "CM_ BO_ 1 Text;", "Missing opening quote in CM_ statement.");
    row("extra word", "CM_ BO_ 1 extra \"Text\";", "Missing opening quote in CM_ statement.");
    row("never closed", "CM_ SG_ 1 State \"Text\n  More", "Unterminated CM_ comment.");
    row("unknown escape", "CM_ BO_ 1 \"bad\\q\";", "Invalid escape in CM_ statement.");
    // A backslash must be followed by a character it can escape on the same line. Here nothing but
    // the line end follows; in the next row a closing quote comes on the following line and does
    // not help either.
    row("backslash at end of file", "CM_ BO_ 1 \"bad\\", "Invalid escape in CM_ statement.");
    row("backslash before line end", "CM_ BO_ 1 \"bad\\\n\";", "Invalid escape in CM_ statement.");
    row("no semicolon", "CM_ SG_ 1 State \"Text\"", "Missing semicolon in CM_ statement.");
    row("second text", "CM_ BO_ 1 \"Text\" \"More\";", "Missing semicolon in CM_ statement.");
    row("trailing text", "CM_ BO_ 1 \"Text\"; garbage",
        "Unexpected trailing text in CM_ statement.");
    row("unknown frame", "CM_ BO_ 2 \"Text\";", "Unresolved CM_ frame reference.");
    row("signal of unknown frame", "CM_ SG_ 2 State \"Text\";", "Unresolved CM_ frame reference.");
    // The model has only the standard frame 1, and the flagged number asks for extended 1, so the
    // reference finds nothing.
    row("extended is another frame", "CM_ BO_ 2147483649 \"Text\";",
        "Unresolved CM_ frame reference.");
    row("unknown signal", "CM_ SG_ 1 Missing \"Text\";",
        "Unresolved CM_ signal reference: Missing");
    row("signal name differs in case", "CM_ SG_ 1 state \"Text\";",
        "Unresolved CM_ signal reference: state");
    // Found only at resolution, after the whole comment was read, yet reported at the first line
    // of the statement.
    row("unknown signal over two lines", "CM_ SG_ 1 Missing \"Text\nMore\";",
        "Unresolved CM_ signal reference: Missing");
}

void ParserChecks::malformedComments()
{
    QFETCH(QByteArray, statement);
    QFETCH(QByteArray, message);
    DbcFiles files;
    const std::string path =
        files.Write(JoinLines({kFrameLine, kStateLine, "", statement.toStdString()}));
    VerifyFailure(path, DbcDiagnosticCode::InvalidStatement, 4, message.toStdString());
}

// These forms do not address a frame or signal and must pass without effect. Some are other
// keywords, some are CM_ with another target or none.
void ParserChecks::ignoredCommentFormsChangeNothing_data()
{
    QTest::addColumn<QByteArray>("statement");
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("other keyword") << QByteArray("OTHER_ BO_ 1 \"Ignored\";");
    QTest::newRow("keyword prefix") << QByteArray("CM_OTHER BO_ 1 \"Ignored\";");
    QTest::newRow("no keyword") << QByteArray("BO_ 1 \"Ignored\";");
    QTest::newRow("bare") << QByteArray("CM_");
    QTest::newRow("general") << QByteArray("CM_ \"Ignored\";");
    QTest::newRow("node") << QByteArray("CM_ BU_ ECU \"Ignored\";");
    QTest::newRow("environment") << QByteArray("CM_ EV_ State \"Ignored\";");
    QTest::newRow("other target") << QByteArray("CM_ OTHER_ 1 \"Ignored\";");
    // After a target such as BU_ the rest is not examined: the missing name and the junk behind
    // the semicolon cause no error.
    QTest::newRow("malformed after target") << QByteArray("CM_ BU_ \"Ignored\" ; junk \"x\"");
    // CM_OTHER is a different keyword, so its open quote is no concern of the handler. With a real
    // CM_ keyword the same open quote fails, as unterminatedIgnoredComment shows.
    QTest::newRow("open quote after other keyword") << QByteArray("CM_OTHER \"Open");
}

void ParserChecks::ignoredCommentFormsChangeNothing()
{
    QFETCH(QByteArray, statement);
    DbcDatabase database = CommentedModel();
    DbcParseContext context = ContextOf(database);
    // Context fields are given recognisable values, so that a handler that reset the current frame
    // would be noticed.
    context.currentFrame = &database.frames[0];
    context.lineNumber = 5;
    DbcCommentHandler().Handle(statement.toStdString(), context);
    // An ignored form must not leave a record behind, since resolution would later try to match it
    // to a frame.
    QVERIFY(context.pendingComments.empty());
    QCOMPARE(context.currentFrame, &database.frames[0]);
    QCOMPARE(database.frames.size(), std::size_t{1});
    QCOMPARE(database.frames[0].comment, std::string("Existing frame comment"));
    QCOMPARE(database.frames[0].signals.at(0).comment, std::string("Existing signal comment"));
}

void ParserChecks::ignoredCommentFormsSpanLines()
{
    DbcFiles files;
    // The quoted lines of ignored forms are consumed and counted, never read as statements.
    const std::string path = files.Write(JoinLines({
        "CM_ \"General text",
        "BO_ bad Hidden: 1 ECU",
        "\\\" still open\";",
        "CM_ BU_ ECU \"Node",
        "SG_ broken\" junk after the quote",
        "CM_ EV_ Var \"Env\";",
        kFrameLine,
        "UNKNOWN_ data;",
    }));
    const DbcParseResult result = DbcParser().ParseFileWithDiagnostics(path);
    QCOMPARE(result.diagnostics.size(), std::size_t{1});
    QCOMPARE(result.diagnostics[0].severity, DbcDiagnosticSeverity::Warning);
    QCOMPARE(result.diagnostics[0].lineNumber, std::size_t{8});
    QCOMPARE(result.database.frames.size(), std::size_t{1});
    QCOMPARE(result.database.frames[0].comment, std::string());
}

// Ignored forms must still have a closing quote, because the reader needs it to know where the
// next statement begins.
void ParserChecks::unterminatedIgnoredComment_data()
{
    QTest::addColumn<QByteArray>("statement");
    QTest::newRow("general") << QByteArray("CM_ \"General text");
    QTest::newRow("node") << QByteArray("CM_ BU_ ECU \"Node text");
    QTest::newRow("environment") << QByteArray("CM_ EV_ Var \"Environment text");
    QTest::newRow("other target") << QByteArray("CM_ OTHER_ 1 \"Text");
    // The second quote is escaped, so it is part of the text and closes nothing.
    QTest::newRow("escaped quote") << QByteArray("CM_ \"Text \\\"");
    // Ends in a lone backslash. For an ignored form this is still reported as an unterminated
    // comment, whereas the BO_ form in malformedComments_data gets the message about an invalid
    // escape.
    QTest::newRow("closing quote escaped") << QByteArray("CM_ BU_ ECU \"Text\\");
}

void ParserChecks::unterminatedIgnoredComment()
{
    QFETCH(QByteArray, statement);
    DbcFiles files;
    // No later line holds a double quote, so the comment takes the rest of the file.
    const std::string path =
        files.Write(JoinLines({"UNKNOWN_ data;", statement.toStdString(), kFrameLine,
                               "BO_ 2 Second: 1 ECU", "CM_ BO_ 1 \\ \\\\ text without a quote"}));
    RETURN_IF_FAILED(VerifyFailure(path, DbcDiagnosticCode::InvalidStatement, 2,
                                   "Unterminated CM_ comment.", 1));

    // Repeats the statement on the handler alone: it has to throw by itself and leave no pending
    // record.
    DbcDatabase database;
    DbcParseContext context = ContextOf(database);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             DbcCommentHandler().Handle(statement.toStdString(), context));
    QVERIFY(context.pendingComments.empty());
}

// Covers statements before and after their frame, two statements for one signal, and keys at both
// ends of the 64-bit ranges.
void ParserChecks::valueDescriptionsMerge()
{
    DbcFiles files;
    // 2147483904 is the extended flag plus 256, so the first two frames share a number but not a
    // frame. 2048 has no flag yet counts as extended, and the last statement reaches it as
    // 2147485696.
    const std::string path = files.Write(JoinLines({
        "VAL_\t256\tState\t0\t\"Off\"\t1 \"On\" 2 \"Error with spaces; and \\\"quotes\\\"\";",
        "BO_ 256 Status: 8 ECU",
        "SG_ State : 0|8@1+ (2,10) [0|520] \"\" ECU",
        "VAL_ 256 State 3 \"\";",
        "VAL_ 2147483904 State -9223372036854775808 \"Minimum\" -1 \"Negative\" "
        "9223372036854775807 \"Maximum\";",
        "BO_ 2147483904 Extended: 8 ECU",
        "SG_ State : 0|64@1- (1,0) [-1e20|1e20] \"\" ECU",
        "BO_ 2048 Unsigned: 8 ECU",
        "SG_ State : 0|64@1+ (1,0) [0|2e20] \"\" ECU",
        "VAL_ 2147485696 State 9223372036854775808 \"High\" 18446744073709551615 \"Full\";",
    }));
    const DbcDatabase database = ParseClean(path);
    QCOMPARE(database.frames.size(), std::size_t{3});

    const SignalInfo* standard = FindSignal(database, 256, false, "State");
    QVERIFY(standard != nullptr);
    const ValueDescriptions standardMap{{Unsigned(0), "Off"},
                                        {Unsigned(1), "On"},
                                        {Unsigned(2), "Error with spaces; and \"quotes\""},
                                        {Unsigned(3), ""}};
    QVERIFY(standard->valueDescriptions == standardMap);
    // Key 1 is stored as unsigned, and the lookup still finds it when asked with a signed 1.
    QCOMPARE(*FindValueDescription(standard->valueDescriptions, Signed(1)), std::string("On"));

    const SignalInfo* extended = FindSignal(database, 256, true, "State");
    QVERIFY(extended != nullptr);
    // Only negative keys are stored as signed. The largest signed number is expected as Unsigned,
    // although the signal itself is signed.
    const ValueDescriptions extendedMap{
        {Signed(std::numeric_limits<std::int64_t>::min()), "Minimum"},
        {Signed(-1), "Negative"},
        {Unsigned(9223372036854775807u), "Maximum"}};
    QVERIFY(extended->valueDescriptions == extendedMap);
    // Negative keys sort before the others, so the smallest signed value comes first in the map.
    QCOMPARE(extended->valueDescriptions.begin()->second, std::string("Minimum"));

    const SignalInfo* high = FindSignal(database, 2048, true, "State");
    QVERIFY(high != nullptr);
    // 9223372036854775808 is one more than the largest signed 64-bit number, so a parser that read
    // keys as signed only would lose both entries.
    const ValueDescriptions highMap{{Unsigned(9223372036854775808u), "High"},
                                    {Unsigned(std::numeric_limits<std::uint64_t>::max()), "Full"}};
    QVERIFY(high->valueDescriptions == highMap);
}

// Checks that bytes outside ASCII pass through unchanged, that escapes are undone, and that -0
// becomes a normal zero.
void ParserChecks::valueDescriptionEscapesAndKeys()
{
    DbcFiles files;
    const std::string zero = "\xD0\x9D\xD0\xBE\xD0\xBB\xD1\x8C"; // Cyrillic, eight bytes
    const DbcDatabase database = ParseClean(files.Write(JoinLines(
        {kFrameLine, kStateLine,
         "VAL_ 1 State -0 \"" + zero + "\" 1 \"C:\\\\trace\" 2 \"\\\\\\\"quoted\\\"\\\\\";"})));
    const SignalInfo* signal = FindSignal(database, 1, false, "State");
    QVERIFY(signal != nullptr);
    const ValueDescriptions expected{
        {Unsigned(0), zero}, {Unsigned(1), "C:\\trace"}, {Unsigned(2), "\\\"quoted\"\\"}};
    QVERIFY(signal->valueDescriptions == expected);
    // One backslash, one quote, six letters, one quote and one backslash make ten characters, so
    // no escape character is left over.
    QCOMPARE(signal->valueDescriptions.at(Unsigned(2)).size(), std::size_t{10});
    // -0 was stored as unsigned zero. The map's own find separates the two kinds and misses it;
    // the next line finds it with FindValueDescription.
    QVERIFY(signal->valueDescriptions.find(Signed(0)) == signal->valueDescriptions.end());
    QCOMPARE(*FindValueDescription(signal->valueDescriptions, Signed(0)), zero);
}

// Rows give a statement and the number of pairs it must yield. Semicolons inside quotes do not end
// the statement.
void ParserChecks::valueStatementSpacing_data()
{
    QTest::addColumn<QByteArray>("statement");
    QTest::addColumn<int>("count");
    QTest::newRow("blank before semicolon") << QByteArray("VAL_ 1 State 0 \"Off\" ;") << 1;
    QTest::newRow("tabs around pairs") << QByteArray("VAL_ 1 State 0\t\t\"Off\"\t1 \"On\"\t;") << 2;
    QTest::newRow("semicolon inside text") << QByteArray("VAL_ 1 State 0 \";\" 1 \"; x\";") << 2;
    QTest::newRow("leading zeros") << QByteArray("VAL_ 1 State 007 \"Seven\";") << 1;
    // The gap between pairs begins with a blank, and the form feed after it is then accepted. A
    // vertical tab directly after the quote is rejected in malformedValueDescriptions_data.
    QTest::newRow("blank then form feed") << QByteArray("VAL_ 1 State 0 \"Off\" \f1 \"On\";") << 2;
}

void ParserChecks::valueStatementSpacing()
{
    QFETCH(QByteArray, statement);
    QFETCH(int, count);
    DbcDatabase database;
    DbcParseContext context = ContextOf(database);
    // The database has no frames at all, and the handler still succeeds: it checks only the
    // statement and leaves the reference to resolution.
    DbcValueDescriptionHandler().Handle(statement.toStdString(), context);
    QCOMPARE(context.pendingValues.size(), std::size_t{1});
    QCOMPARE(context.pendingValues[0].descriptions.size(), std::size_t(count));
}

// Rows map a broken statement to its message. Which message appears depends on how far the reading
// gets: the overall shape, the identifier, the pairs, and finally the match with the model.
void ParserChecks::malformedValueDescriptions_data()
{
    QTest::addColumn<QByteArray>("statement");
    QTest::addColumn<QByteArray>("message");
    const char* malformed = "Malformed or unsupported VAL_ statement.";
    const char* badPair = "Malformed VAL_ value/description pair or missing semicolon.";
    const char* range = "VAL_ CAN ID exceeds the 29-bit identifier range.";
    const auto row = [](const char* name, const char* statement, const char* message)
    {
        QTest::newRow(name) << QByteArray(statement) << QByteArray(message);
    };
    row("keyword alone", "VAL_", malformed);
    // The semicolon is glued to the name and no whitespace follows, so the statement does not have
    // the general shape. With a blank before it, as in the row "no pair", the shape is right and
    // the message names the missing pair.
    row("semicolon after name", "VAL_ 1 State;", malformed);
    row("carriage return inside", "VAL_ 1 State 0 \"O\rff\";", malformed);
    row("no pair", "VAL_ 1 State ;", "VAL_ requires at least one value/description pair.");
    row("no semicolon", "VAL_ 1 State 0 \"Off\"", badPair);
    row("text after semicolon", "VAL_ 1 State 0 \"Off\"; junk", badPair);
    row("two semicolons", "VAL_ 1 State 0 \"Off\";;", badPair);
    row("unquoted text", "VAL_ 1 State 0 Off;", badPair);
    row("unclosed text", "VAL_ 1 State 0 \"Unclosed;", badPair);
    row("unknown escape", "VAL_ 1 State 0 \"Bad\\q escape\";", badPair);
    // A closed description must be followed by whitespace or the final semicolon before another
    // key may start.
    row("pair glued to previous", "VAL_ 1 State 0 \"Off\"1 \"On\";",
        "Missing whitespace between VAL_ pairs.");
    row("vertical tab between pairs", "VAL_ 1 State 0 \"Off\"\v1 \"On\";",
        "Missing whitespace between VAL_ pairs.");
    // The key text runs up to whitespace, so quotes glued to the digit belong to it and are shown
    // in the message. In the next row the semicolon is taken into the key in the same way.
    row("quote in value text", "VAL_ 1 State 0\"x\" \"a\";", "Invalid VAL_ integer: 0\"x\"");
    row("pair glued to semicolon", "VAL_ 1 State 0 \"Off\";1 \"On\";", "Invalid VAL_ integer: ;1");
    // Keys are compared by number and not by spelling, so 00 and -0 both repeat 0. The message
    // quotes the key as it was written.
    row("duplicate with leading zero", "VAL_ 1 State 0 \"Off\" 00 \"Duplicate\";",
        "Duplicate VAL_ value key: 00");
    row("duplicate negative zero", "VAL_ 1 State 0 \"Off\" -0 \"Duplicate\";",
        "Duplicate VAL_ value key: -0");
    row("unknown frame", "VAL_ 2 State 0 \"Missing frame\";", "Unresolved VAL_ frame reference.");
    row("extended is another frame", "VAL_ 2147483649 State 0 \"Off\";",
        "Unresolved VAL_ frame reference.");
    row("unknown signal", "VAL_ 1 Missing 0 \"Missing signal\";",
        "Unresolved VAL_ signal reference: Missing");
    row("negative identifier", "VAL_ -1 State 0 \"Bad ID\";", "Invalid VAL_ CAN ID: -1");
    // Bits 29 and 30 lie between the 29-bit identifier and the extended flag and must be clear. A
    // number above 32 bits is reported as an invalid identifier instead.
    row("bit 29", "VAL_ 536870912 State 0 \"Bad ID\";", range);
    row("bit 30", "VAL_ 1073741824 State 0 \"Bad ID\";", range);
    row("all bits", "VAL_ 4294967295 State 0 \"Bad ID\";", range);
    row("beyond 32 bits", "VAL_ 4294967296 State 0 \"Bad ID\";", "Invalid VAL_ CAN ID: 4294967296");
    // A name stands where the identifier is expected, so this form is read as a bad identifier.
    row("environment form", "VAL_ Environment 0 \"Unsupported\";",
        "Invalid VAL_ CAN ID: Environment");
}

void ParserChecks::malformedValueDescriptions()
{
    QFETCH(QByteArray, statement);
    QFETCH(QByteArray, message);
    DbcFiles files;
    const std::string path =
        files.Write(JoinLines({"BO_ 1 Frame: 8 ECU", kWideStateLine, statement.toStdString()}));
    // VAL_ failures carry a code of their own, whether they come from reading or from resolution;
    // CM_ failures use InvalidStatement.
    VerifyFailure(path, DbcDiagnosticCode::InvalidValueDescription, 3, message.toStdString());
}

// Keys must be whole decimal numbers, with an optional minus sign. The last two lie just outside
// the ranges: one below the smallest signed and one above the largest unsigned 64-bit number.
void ParserChecks::invalidValueKeys_data()
{
    QTest::addColumn<QByteArray>("key");
    for (const char* key : {"+1", "1x", "0x10", "1.5", "1e2", "--1", "-", "-9223372036854775809",
                            "18446744073709551616"})
    {
        QTest::newRow(key) << QByteArray(key);
    }
}

void ParserChecks::invalidValueKeys()
{
    QFETCH(QByteArray, key);
    DbcFiles files;
    const std::string path = files.Write(JoinLines(
        {"VAL_ 1 State " + key.toStdString() + " \"Bad\";", "BO_ 1 Frame: 8 ECU", kWideStateLine}));
    VerifyFailure(path, DbcDiagnosticCode::InvalidValueDescription, 1,
                  "Invalid VAL_ integer: " + key.toStdString());
}

// Whole files in which the order of reading and resolution decides which error is reported.
void ParserChecks::valueDescriptionFailuresInFiles_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("line");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<int>("warnings");
    // The code travels through the table as an int, a type that Qt's test data knows already, and
    // is cast back in the check.
    const int invalidValue = int(DbcDiagnosticCode::InvalidValueDescription);
    const int invalidStatement = int(DbcDiagnosticCode::InvalidStatement);
    const auto row = [](const char* name, const std::string& text, int code, int line,
                        const char* message, int warnings = 0)
    {
        QTest::newRow(name) << QByteArray::fromStdString(text) << code << line
                            << QByteArray(message) << warnings;
    };
    // Neither statement repeats a key by itself. Key 2 occurs in both, which shows only when the
    // second is merged at resolution, so the message names the signal and the line is that of the
    // second statement.
    row("key given twice, earlier statement later in list",
        JoinLines({"VAL_ 1 State 1 \"One\" 2 \"Two\";", kFrameLine, kStateLine,
                   "VAL_ 1 State 0 \"Zero\" 2 \"Again\";"}),
        invalidValue, 4, "Duplicate VAL_ value key for signal: State");
    row("duplicate frame before resolution",
        JoinLines({"VAL_ 1 State 0 \"Description\";", "BO_ 1 Frame: 8 ECU", kWideStateLine,
                   "BO_ 1 Other: 8 ECU"}),
        invalidStatement, 4, "Duplicate standard frame CAN ID: 1");
    row("duplicate signal before resolution",
        JoinLines(
            {"VAL_ 1 State 0 \"Description\";", "BO_ 1 Frame: 8 ECU", kWideStateLine, kStateLine}),
        invalidStatement, 4, "Duplicate signal name 'State' in frame 'Frame'.");
    row("description before its frame",
        JoinLines({"VAL_ 1 Missing 0 \"Description\";", "BO_ 1 Frame: 8 ECU", kWideStateLine}),
        invalidValue, 1, "Unresolved VAL_ signal reference: Missing");
    row("error after warnings",
        JoinLines({"VAL_ 1 Missing 0 \"Off\";", kFrameLine, "UNKNOWN_ data;"}), invalidValue, 1,
        "Unresolved VAL_ signal reference: Missing", 1);
    row("comment resolved first",
        JoinLines({kFrameLine, "VAL_ 1 Missing 0 \"Off\";", "CM_ SG_ 1 Missing \"Text\";"}),
        invalidStatement, 3, "Unresolved CM_ signal reference: Missing");
}

void ParserChecks::valueDescriptionFailuresInFiles()
{
    QFETCH(QByteArray, text);
    QFETCH(int, code);
    QFETCH(int, line);
    QFETCH(QByteArray, message);
    QFETCH(int, warnings);
    DbcFiles files;
    VerifyFailure(files.Write(text.toStdString()), DbcDiagnosticCode(code), std::size_t(line),
                  message.toStdString(), std::size_t(warnings));
}

void ParserChecks::valueDescriptionsKeepFramesApart()
{
    // Three frames have a signal with the same name, and two of them share identifier 1. Only the
    // flag separates the first two, and the third must receive nothing.
    DbcFiles files;
    const DbcDatabase database = ParseClean(files.Write(JoinLines(
        {"BO_ 1 Standard: 1 ECU", kStateLine, "BO_ 2147483649 Extended: 1 ECU", kStateLine,
         "BO_ 2 Other: 1 ECU", kStateLine, "VAL_ 1 State 0 \"Standard\";",
         "VAL_ 2147483649 State 0 \"Extended\";", "CM_ SG_ 2147483649 State \"Extended\";"})));
    QCOMPARE(database.frames.size(), std::size_t{3});
    const ValueDescriptions standard{{Unsigned(0), "Standard"}};
    const ValueDescriptions extended{{Unsigned(0), "Extended"}};
    QVERIFY(database.frames[0].signals[0].valueDescriptions == standard);
    QVERIFY(database.frames[1].signals[0].valueDescriptions == extended);
    QVERIFY(database.frames[2].signals[0].valueDescriptions.empty());
    QCOMPARE(database.frames[0].signals[0].comment, std::string());
    QCOMPARE(database.frames[1].signals[0].comment, std::string("Extended"));
}

void ParserChecks::ambiguousValueReferences_data()
{
    QTest::addColumn<bool>("extended");
    QTest::addColumn<bool>("twoFrames");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("two standard frames")
        << false << true << QByteArray("Ambiguous VAL_ frame reference.");
    QTest::newRow("two extended frames")
        << true << true << QByteArray("Ambiguous VAL_ frame reference.");
    QTest::newRow("two signals, standard")
        << false << false << QByteArray("Ambiguous VAL_ signal reference: State");
    QTest::newRow("two signals, extended")
        << true << false << QByteArray("Ambiguous VAL_ signal reference: State");
}

// Reading a file rejects repeated frames and signals, so an ambiguous model can only be built by
// hand here.
void ParserChecks::ambiguousValueReferences()
{
    QFETCH(bool, extended);
    QFETCH(bool, twoFrames);
    QFETCH(QByteArray, message);
    DbcDatabase database = CommentedModel();
    database.frames[0].isExtended = extended;
    if (twoFrames)
    {
        // push_back may take an element of its own vector as argument; the copy is right even if
        // the vector has to move its storage.
        database.frames.push_back(database.frames[0]);
    }
    else
    {
        database.frames[0].signals.push_back(database.frames[0].signals[0]);
    }
    DbcParseContext context = ContextOf(database);
    // A number unrelated to the statement's place, so that its return in the error proves that the
    // line was kept in the pending record.
    context.lineNumber = 37;
    DbcValueDescriptionHandler().Handle(
        extended ? "VAL_ 2147483649 State 0 \"Off\";" : "VAL_ 1 State 0 \"Off\";", context);
    // The handler does not notice the ambiguity. It records the reference, and the error comes at
    // resolution.
    QCOMPARE(context.pendingValues.size(), std::size_t{1});
    QCOMPARE(context.pendingValues[0].lineNumber, std::size_t{37});
    QCOMPARE(context.pendingValues[0].isExtended, extended);
    try
    {
        // The path only labels the message; no such file is needed.
        context.ResolveValueDescriptions("manual database.dbc");
        QFAIL("ambiguous reference resolved");
    }
    catch (const DbcDiagnosticError& error)
    {
        QCOMPARE(std::string(error.what()), "manual database.dbc:37: " + message.toStdString());
        QCOMPARE(error.diagnostic.code, DbcDiagnosticCode::InvalidValueDescription);
        QCOMPARE(error.diagnostic.lineNumber, std::size_t{37});
    }
    // The failure must come before a description is written, to neither the first candidate nor
    // the second.
    for (const FrameInfo& frame : database.frames)
    {
        for (const SignalInfo& signal : frame.signals)
        {
            QVERIFY(signal.valueDescriptions.empty());
        }
    }
}

// Resolution goes through the records in order, is not undone on failure, and stops there. Code
// that uses the database after such an error may therefore see part of the descriptions.
void ParserChecks::valueResolutionStopsAtFirstFailure()
{
    DbcDatabase database = CommentedModel();
    DbcParseContext context = ContextOf(database);
    context.lineNumber = 3;
    DbcValueDescriptionHandler().Handle("VAL_ 1 State 5 \"First\";", context);
    context.lineNumber = 4;
    DbcValueDescriptionHandler().Handle("VAL_ 1 State 1 \"Low\" 5 \"Again\" 9 \"High\";", context);
    context.lineNumber = 5;
    DbcValueDescriptionHandler().Handle("VAL_ 1 Missing 0 \"Never\";", context);
    try
    {
        context.ResolveValueDescriptions("file.dbc");
        QFAIL("duplicate key accepted");
    }
    catch (const DbcDiagnosticError& error)
    {
        QCOMPARE(error.diagnostic.lineNumber, std::size_t{4});
        QCOMPARE(error.diagnostic.message,
                 std::string("Duplicate VAL_ value key for signal: State"));
    }
    // Records before the failing one are applied; of the failing one, the smaller keys.
    const ValueDescriptions partial{{Unsigned(1), "Low"}, {Unsigned(5), "First"}};
    QVERIFY(database.frames[0].signals[0].valueDescriptions == partial);
}

// A statement has to be checked to its end before a record is added. These statements start well
// and break late, so a handler that stored early would leave something behind.
void ParserChecks::failedStatementsLeaveContextUnchanged()
{
    DbcDatabase database = CommentedModel();
    DbcParseContext context = ContextOf(database);
    context.currentFrame = &database.frames[0];
    context.lineNumber = 9;
    for (const char* statement :
         {"CM_ BO_ 1 \"Text\" junk", "CM_ SG_ 1 State \"bad\\x\";", "CM_ BU_ ECU \"open"})
    {
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 DbcCommentHandler().Handle(statement, context));
    }
    // The first statement repeats key 0 after two good pairs; the second has text without a
    // semicolon after one good pair.
    for (const char* statement :
         {"VAL_ 1 State 0 \"A\" 1 \"B\" 0 \"C\";", "VAL_ 1 State 0 \"A\" x"})
    {
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 DbcValueDescriptionHandler().Handle(statement, context));
    }
    QVERIFY(context.pendingComments.empty());
    QVERIFY(context.pendingValues.empty());

    // The same context still works after five failures. Blanks around the statement and before the
    // semicolon are allowed.
    DbcCommentHandler().Handle("  CM_ SG_ 2147483649 State \"Text\" ;  ", context);
    QCOMPARE(context.pendingComments.size(), std::size_t{1});
    const PendingComment& pending = context.pendingComments[0];
    // The flag is taken off the identifier and stored apart: 2147483649 becomes 1 and extended.
    // The model has no extended frame 1, which is no error until resolution.
    QCOMPARE(pending.canId, std::uint32_t{1});
    QVERIFY(pending.isExtended);
    QVERIFY(pending.isSignal);
    QCOMPARE(pending.signalName, std::string("State"));
    QCOMPARE(pending.comment, std::string("Text"));
    QCOMPARE(pending.lineNumber, std::size_t{9});
    QCOMPARE(context.currentFrame, &database.frames[0]);
    QCOMPARE(database.frames[0].comment, std::string("Existing frame comment"));
}

// Statements the parser does not support. Some name the signal Value, but they may only cause a
// warning and must not disturb what was read before.
void ParserChecks::warningsKeepCommentsAndDescriptions_data()
{
    QTest::addColumn<QByteArray>("statement");
    for (const char* statement :
         {"SIG_VALTYPE_ 1 Value : 1;", "SIG_VALTYPE_ 1 Value : 2;",
          "BA_REL_ \"SignalType\" SG_ 1 Value 1;", "BA_DEF_REL_ BU_SG_REL_ \"Relation\" INT 0 1;",
          "BA_REL_ \"Relation\" BU_SG_REL_ ECU SG_ 1 Value 1;",
          "SGTYPE_ Type : 8@1+ (1,0) [0|255] \"\" 0, Table;", "SIG_TYPE_REF_ 1 Value : Type;",
          "EV_ Environment : 0 [0|1] \"\" 0 1 DUMMY_NODE_VECTOR0 ECU;",
          "ENVVAR_DATA_ Environment : 4;", "VAL_TABLE_ Table 0 \"Off\" 1 \"On\";",
          "BO_TX_BU_ 1 : ECU;", "VENDOR_EXTENSION_ data;", "UNKNOWN_"})
    {
        QTest::newRow(statement) << QByteArray(statement);
    }
}

void ParserChecks::warningsKeepCommentsAndDescriptions()
{
    QFETCH(QByteArray, statement);
    DbcFiles files;
    const std::string path =
        files.Write(JoinLines({kFrameLine, "SG_ Value : 0|8@1+ (2,10) [10|520] \"V\" ECU",
                               "CM_ SG_ 1 Value \"Signal comment\";", "VAL_ 1 Value 1 \"On\";",
                               statement.toStdString()}));
    const DbcParseResult result = DbcParser().ParseFileWithDiagnostics(path);
    QVERIFY(!result.HasErrors());
    QCOMPARE(result.diagnostics.size(), std::size_t{1});
    const DbcDiagnostic& warning = result.diagnostics[0];
    QCOMPARE(warning.severity, DbcDiagnosticSeverity::Warning);
    QCOMPARE(warning.code, DbcDiagnosticCode::UnsupportedStatement);
    QCOMPARE(warning.filePath, path);
    QCOMPARE(warning.lineNumber, std::size_t{5});
    // For a statement without a blank, such as "UNKNOWN_", indexOf gives -1, which converts to the
    // largest size, so substr returns the whole text as the keyword.
    const std::string keyword = statement.toStdString().substr(0, statement.indexOf(' '));
    QVERIFY(warning.message.find("'" + keyword + "'") != std::string::npos);
    const SignalInfo* signal = FindSignal(result.database, 1, false, "Value");
    QVERIFY(signal != nullptr);
    QCOMPARE(signal->comment, std::string("Signal comment"));
    // Key 1 is a raw value; the signal's factor 2 and offset 10 play no part in the lookup.
    QCOMPARE(*FindValueDescription(signal->valueDescriptions, Unsigned(1)), std::string("On"));
}

void ParserChecks::longValueStatement()
{
    // Thousands of pairs and one 200,000-character description: no stack-hungry matching.
    std::string pairs;
    std::uint64_t count = 0;
    // A pair with a four-digit key takes 22 characters, so the loop ends after 9192 pairs. The
    // later check for more than 5000 guards against the input shrinking unnoticed.
    while (pairs.size() < 200000)
    {
        pairs += std::to_string(count) + " \"Value \\\"" + std::to_string(count) + "\\\"\" ";
        ++count;
    }
    const std::string longText(200000, 'x');
    DbcFiles files;
    // The long description ends in an escaped backslash followed by the closing quote. Taking that
    // backslash as an escape for the quote would leave the text open.
    const std::string valid = files.Write(
        JoinLines({"BO_ 1 Frame: 8 ECU", kWideStateLine, "BO_ 2 Second: 1 ECU",
                   "SG_ Other : 0|8@1+ (1,0) [0|255] \"\" ECU", "VAL_ 1 State " + pairs + ";",
                   "VAL_ 2 Other 0 \"" + longText + "\\\\\";"}));
    const DbcDatabase database = ParseClean(valid);
    const SignalInfo* state = FindSignal(database, 1, false, "State");
    const SignalInfo* other = FindSignal(database, 2, false, "Other");
    QVERIFY(state != nullptr && other != nullptr);
    QCOMPARE(state->valueDescriptions.size(), std::size_t(count));
    QVERIFY(count > 5000);
    QCOMPARE(state->valueDescriptions.at(Unsigned(count - 1)),
             "Value \"" + std::to_string(count - 1) + "\"");
    QCOMPARE(other->valueDescriptions.at(Unsigned(0)), longText + "\\");

    // The same statement without its semicolon, and a description that never closes.
    const std::string open =
        files.Write(JoinLines({"BO_ 1 Frame: 8 ECU", kWideStateLine, "VAL_ 1 State " + pairs}));
    RETURN_IF_FAILED(VerifyFailure(open, DbcDiagnosticCode::InvalidValueDescription, 3,
                                   "Malformed VAL_ value/description pair or missing semicolon."));
    // The semicolon here is inside the unclosed quotes and therefore only text. The message is the
    // same as for a missing semicolon.
    const std::string unclosed = files.Write(
        JoinLines({"BO_ 1 Frame: 8 ECU", kWideStateLine, "VAL_ 1 State 0 \"" + longText + ";"}));
    VerifyFailure(unclosed, DbcDiagnosticCode::InvalidValueDescription, 3,
                  "Malformed VAL_ value/description pair or missing semicolon.");
}

void ParserChecks::longMultiLineComment()
{
    std::string text = "CM_ SG_ 1 State \"Line 0";
    std::string expected = "Line 0";
    for (int line = 1; line < 2000; ++line)
    {
        // Two backslashes in the file stand for one in the comment, so the file text and the
        // expected text grow differently.
        const std::string part = "Line \\\\ " + std::to_string(line);
        text += "\r\n" + part;
        expected += "\nLine \\ " + std::to_string(line);
    }
    text += "\";\r\n" + JoinLines({kFrameLine, kStateLine, "UNKNOWN_ data;"}, "\r\n");
    DbcFiles files;
    const DbcParseResult result = DbcParser().ParseFileWithDiagnostics(files.Write(text));
    QCOMPARE(result.diagnostics.size(), std::size_t{1});
    QCOMPARE(result.diagnostics[0].lineNumber, std::size_t{2003});
    const SignalInfo* signal = FindSignal(result.database, 1, false, "State");
    QVERIFY(signal != nullptr);
    // Sizes are compared first, as they give a short and readable failure; QVERIFY then compares
    // the content without printing thousands of lines.
    QCOMPARE(signal->comment.size(), expected.size());
    QVERIFY(signal->comment == expected);
}

void ParserChecks::megabyteComment()
{
    std::string body;
    std::string expected;
    // Adds pieces to both texts until the escaped form has at least 1048576 characters. Escapes
    // occur throughout, so the whole length has to be unescaped and not merely copied.
    while (body.size() < 1024 * 1024)
    {
        body += "Some text; \\\"quoted\\\" and \\\\ ";
        expected += "Some text; \"quoted\" and \\ ";
    }
    DbcFiles files;
    const std::string path =
        files.Write(JoinLines({kFrameLine, "CM_ BO_ 1 \"" + body + "\";", "CM_ BO_ 1 \"" + body}));
    // The unterminated copy on line 3 fails after the megabyte has been scanned.
    RETURN_IF_FAILED(
        VerifyFailure(path, DbcDiagnosticCode::InvalidStatement, 3, "Unterminated CM_ comment."));

    // The first file gives no model because of its last line, so the comment itself is checked in
    // a file without that line.
    const DbcDatabase database =
        ParseClean(files.Write(JoinLines({kFrameLine, "CM_ BO_ 1 \"" + body + "\";"})));
    QCOMPARE(database.frames.size(), std::size_t{1});
    QCOMPARE(database.frames[0].comment.size(), expected.size());
    QVERIFY(database.frames[0].comment == expected);
}

void ParserChecks::unterminatedCommentInLargeFile()
{
    // Any later double quote would close the comment; this file has none.
    std::string text = "CM_ \"General comment that never closes\n";
    for (int frame = 1; frame <= 20000; ++frame)
    {
        text += "BO_ " + std::to_string(frame) + " Frame" + std::to_string(frame) + ": 8 ECU\n";
    }
    DbcFiles files;
    VerifyFailure(files.Write(text), DbcDiagnosticCode::InvalidStatement, 1,
                  "Unterminated CM_ comment.");
}

namespace
{

// Frame n of a generated file: identifier n + 1, written extended for odd n.
std::string GeneratedId(int frame)
{
    // Frame 0 becomes "1" and frame 1 becomes 0x80000001 + 1, the extended identifier 2. The
    // unsigned constant matters, since the sum does not fit a signed 32-bit int.
    return std::to_string(frame % 2 == 0 ? frame + 1 : 0x80000001u + frame);
}

// Frames of four signals, the first of forty, then comments and a value table per frame.
std::string GeneratedText(int frames)
{
    std::string text;
    for (int frame = 0; frame < frames; ++frame)
    {
        text += "BO_ " + GeneratedId(frame) + " Frame" + std::to_string(frame) + ": 8 ECU\n";
        // Frame 0 has 40 signals of one bit at positions 0 to 39. The others have four of 16 bits
        // at 0, 16, 32 and 48, which fill the eight bytes exactly.
        for (int signal = 0; signal < (frame == 0 ? 40 : 4); ++signal)
        {
            text += " SG_ S" + std::to_string(signal) + " : ";
            text += std::to_string(frame == 0 ? signal : 16 * signal);
            text += frame == 0 ? "|1" : "|16";
            text += "@1+ (1,0) [0|65535] \"\" ECU\n";
        }
    }
    // Statements follow in the reverse order of the frames, so a resolver that relied on equal
    // order would attach them wrongly.
    for (int frame = frames - 1; frame >= 0; --frame)
    {
        const std::string id = GeneratedId(frame);
        const std::string signal = frame == 0 ? "S35" : "S2";
        text += "CM_ BO_ " + id + " \"Frame " + std::to_string(frame) + "\";\n";
        text += "CM_ SG_ " + id + " " + signal + " \"Signal " + std::to_string(frame) + "\";\n";
        // The frame number serves as the key, so a description that landed in another frame's
        // table could be told apart.
        text += "VAL_ " + id + " " + signal + " " + std::to_string(frame) + " \"Value\";\n";
    }
    return text;
}

} // namespace

void ParserChecks::largeGeneratedFile()
{
    // Has to be a constant, because std::size_t{frames} below would otherwise be a narrowing
    // conversion.
    constexpr int frames = 6000;
    DbcFiles files;
    const DbcParseResult result =
        DbcParser().ParseFileWithDiagnostics(files.Write(GeneratedText(frames)));
    QVERIFY(result.diagnostics.empty());
    QCOMPARE(result.database.frames.size(), std::size_t{frames});
    for (int frame = 0; frame < frames; ++frame)
    {
        const FrameInfo& info = result.database.frames[static_cast<std::size_t>(frame)];
        QCOMPARE(info.canId, static_cast<std::uint32_t>(frame + 1));
        // Odd frames are written with the flag. Even ones have none but count as extended once the
        // identifier passes 2047, for example frame 2048 with identifier 2049.
        QCOMPARE(info.isExtended, frame % 2 == 1 || frame + 1 > 2047);
        QCOMPARE(info.comment, "Frame " + std::to_string(frame));
        for (const SignalInfo& signal : info.signals)
        {
            // One signal per frame is addressed; the others must stay without comment and
            // descriptions.
            const bool addressed = signal.name == (frame == 0 ? "S35" : "S2");
            QCOMPARE(signal.comment, addressed ? "Signal " + std::to_string(frame) : "");
            QCOMPARE(signal.valueDescriptions.size(), std::size_t{addressed ? 1u : 0u});
        }
    }
    const ValueDescriptions expected{{Unsigned(0), "Value"}};
    QVERIFY(result.database.frames[0].signals[35].valueDescriptions == expected);

    // A repeated name in the frame of forty signals, among thousands of frames.
    const std::string repeated = GeneratedText(frames) + "BO_ 9999 Last: 8 ECU\n" +
                                 " SG_ S1 : 0|1@1+ (1,0) [0|1] \"\" ECU\n" +
                                 " SG_ S1 : 1|1@1+ (1,0) [0|1] \"\" ECU\n";
    // Generated identifiers end at 6000, so 9999 is free and the repeated S1 is the only reason
    // for failure.
    const DbcParseResult duplicate = DbcParser().ParseFileWithDiagnostics(files.Write(repeated));
    QCOMPARE(duplicate.diagnostics.size(), std::size_t{1});
    QCOMPARE(duplicate.diagnostics[0].message,
             std::string("Duplicate signal name 'S1' in frame 'Last'."));
}

// Lines longer than the reader's blocks and lines that straddle them keep their numbers, lose
// their carriage returns and join as CM_ continuations, also at the end of an unterminated
// last line.
void ParserChecks::linesAcrossReadBlocks()
{
    std::string text;
    for (int frame = 1; frame <= 3000; ++frame)
    {
        text += "BO_ " + std::to_string(frame) + " Frame" + std::to_string(frame) + ": 8 ECU\r\n";
    }
    // Belongs to frame 3000, the last one read. Its 16 bits hold values up to 65535, enough for
    // the 20000 keys below.
    text += " SG_ Value : 0|16@1+ (1,0) [0|65535] \"\" ECU\r\n";
    std::string pairs;
    for (int value = 0; value < 20000; ++value)
    {
        const std::string number = std::to_string(value);
        pairs.append(" ").append(number).append(" \"Description ").append(number).append("\"");
    }
    text += "VAL_ 3000 Value" + pairs + ";\r\n";
    text.append("CM_ BO_ 3000 \"First\r\n").append(100000, 'x').append("\r\nLast\";\r\n");
    text += "UNKNOWN_ data;";
    DbcFiles files;
    const DbcParseResult result = DbcParser().ParseFileWithDiagnostics(files.Write(text));
    QCOMPARE(result.diagnostics.size(), std::size_t{1});
    QCOMPARE(result.diagnostics[0].lineNumber, std::size_t{3006});
    QCOMPARE(result.database.frames.size(), std::size_t{3000});
    const FrameInfo& last = result.database.frames.back();
    QCOMPARE(last.comment, "First\n" + std::string(100000, 'x') + "\nLast");
    QCOMPARE(last.signals.at(0).valueDescriptions.size(), std::size_t{20000});
    // The map is sorted, so its last entry has the largest key, 19999. Finding it shows that the
    // long line was read to its end.
    QCOMPARE(last.signals.at(0).valueDescriptions.rbegin()->second,
             std::string("Description 19999"));
}

void ParserChecks::lookupsInLargeModels()
{
    // Forty signals per frame, so that look-ups go through indexes; signal 30 of frame 7 is
    // repeated, and frame 3 comes again as the last frame.
    DbcDatabase database;
    for (std::uint32_t id = 0; id < 50; ++id)
    {
        FrameInfo frame;
        frame.canId = id;
        for (int signal = 0; signal < 40; ++signal)
        {
            SignalInfo info;
            info.name = 'S' + std::to_string(signal);
            frame.signals.push_back(std::move(info));
        }
        database.frames.push_back(frame);
    }
    // The copies are appended before a comment is resolved, so they start out empty and show which
    // of two equal entries was chosen.
    database.frames[7].signals.push_back(database.frames[7].signals[30]);
    database.frames.push_back(database.frames[3]);

    DbcParseContext context = ContextOf(database);
    // Comments accept a repeated target and go to the first match, in the frame list as well as in
    // the signal list. Value descriptions for the same targets are refused below.
    DbcCommentHandler().Handle("CM_ SG_ 3 S39 \"First wins\";", context);
    DbcCommentHandler().Handle("CM_ SG_ 7 S30 \"First of two\";", context);
    context.ResolveComments("model.dbc");
    QCOMPARE(database.frames[3].signals[39].comment, std::string("First wins"));
    QVERIFY(database.frames.back().signals[39].comment.empty());
    QCOMPARE(database.frames[7].signals[30].comment, std::string("First of two"));
    QVERIFY(database.frames[7].signals.back().comment.empty());

    // The first entry spells out its pair type, from which the type of the braced list is deduced.
    // Signals are named S0 to S39, so S40 does not exist. In frame 3 the repeated frame is
    // reported before its signals are considered.
    for (const auto& [statement, message] :
         {std::pair<std::string, std::string>{"VAL_ 7 S30 0 \"Off\";",
                                              "Ambiguous VAL_ signal reference: S30"},
          {"VAL_ 3 S1 0 \"Off\";", "Ambiguous VAL_ frame reference."},
          {"VAL_ 8 S40 0 \"Off\";", "Unresolved VAL_ signal reference: S40"}})
    {
        // A fresh context per entry: in a shared one the failed record would still be pending and
        // would fail again before the next was reached.
        DbcParseContext values = ContextOf(database);
        DbcValueDescriptionHandler().Handle(statement, values);
        try
        {
            values.ResolveValueDescriptions("model.dbc");
            QFAIL("reference resolved");
        }
        catch (const DbcDiagnosticError& error)
        {
            QCOMPARE(error.diagnostic.message, message);
        }
    }
}
