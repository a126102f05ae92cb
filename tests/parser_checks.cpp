/*
 * Runs the DBC parser and its statement handlers on written files, on single statements and on a
 * stream that fails on purpose, and compares models and diagnostics with exact expected values.
 * Data-driven tests come in pairs: a _data method fills a table and its companion fetches the
 * columns by name with the same types. File tests write text, parse the path and check the result;
 * handler tests build a DbcParseContext by hand and must handle a BO_ statement before an SG_ one.
 * Message texts are compared word for word, so rewording one in the parser needs the same change
 * here. Diagnostics count file lines from 1 and use 0 where no line applies.
 */
#include "parser_checks.h"

#include "check_support.h"
#include "dbc_parser.h"
#include "dbc_statement_handler.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <locale>
#include <memory>
#include <random>
// The expression serves only as the reference of the SG_ scanner; GCC 12 reports a
// false maybe-uninitialized inside libstdc++'s regex compiler under the sanitizers. Clang
// has no such warning and would warn about the unknown name.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <regex>
#pragma GCC diagnostic pop
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

// One unsigned little-endian byte at bits 0 to 7, which exactly fills a 1-byte frame. Many
// rejected statements are this text with one piece swapped by Replace, so an edit here must keep
// pieces such as "0|8", "1+", "[0|255]" and " ECU"; without them those cases throw before they
// test anything.
const char* const kReferenceSignal = "SG_ Value : 0|8@1+ (1,0) [0|255] \"\" ECU";
const char* const kOverlap = "Signals overlap without mutually exclusive multiplexing conditions.";

// Swaps the first occurrence and leaves later ones alone: removing "|" from the reference signal
// turns "0|8" into "08" but keeps the bar of "[0|255]". Text that lacks the searched piece throws,
// because a silent no-op would let a rejection case run on an unchanged, valid statement.
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    if (at == std::string::npos)
    {
        throw std::logic_error("no '" + from + "' in " + text);
    }
    return text.replace(at, from.size(), to);
}

// The keyword is whatever the parser took as the first word of the statement, so a stray tab,
// carriage return or byte-order mark inside it shows up as a mismatch of the whole message.
std::string UnsupportedMessage(const std::string& keyword)
{
    return "Unsupported statement '" + keyword +
           "' is ignored; decoding or metadata may be incomplete.";
}

void CheckWarning(const DbcDiagnostic& diagnostic, const std::string& path, std::size_t line,
                  const std::string& keyword)
{
    CheckDiagnostic(diagnostic, DbcDiagnosticSeverity::Warning,
                    DbcDiagnosticCode::UnsupportedStatement, path, line,
                    UnsupportedMessage(keyword));
}

// Parses text as a file and expects one statement error at line with message.
void CheckStatementError(const std::string& text, std::size_t line, const std::string& message)
{
    DbcFiles files;
    const std::string path = files.Write(text);
    const DbcParser parser;
    CheckFailure(parser.ParseFileWithDiagnostics(path), parser, path,
                 DbcDiagnosticCode::InvalidStatement, line, message);
}

// Parses text that must succeed without any diagnostic.
DbcDatabase ParseClean(const std::string& text, DbcParserOptions options = {})
{
    // Throws instead of using QVERIFY, since the Qt check macros leave the function with a plain
    // return and so cannot stand in one that returns a value. The exception quotes the first
    // diagnostic, which tells why supposedly valid text was refused.
    DbcFiles files;
    const std::string path = files.Write(text);
    DbcParseResult result = DbcParser(options).ParseFileWithDiagnostics(path);
    if (!result.diagnostics.empty())
    {
        const DbcDiagnostic& first = result.diagnostics.front();
        throw std::runtime_error("unexpected diagnostic at line " +
                                 std::to_string(first.lineNumber) + ": " + first.message);
    }
    // The database is a member of a local, which the language does not move from by itself on
    // return; without std::move the whole model would be copied.
    return std::move(result.database);
}

// The only signal of a frame of payload length dlc.
SignalInfo ParseOneSignal(const std::string& statement, int dlc = 8)
{
    const DbcDatabase database =
        ParseClean(Lines({"BO_ 1 Frame: " + std::to_string(dlc) + " ECU", statement}));
    if (database.frames.size() != 1 || database.frames[0].signals.size() != 1)
    {
        throw std::runtime_error("expected one frame with one signal");
    }
    return database.frames[0].signals[0];
}

// Puts text into one number field of an otherwise valid signal. A field name other than factor,
// offset or minimum selects the maximum, so a misspelt name tests the maximum instead of failing.
std::string SignalWith(const std::string& field, const std::string& text)
{
    if (field == "factor")
    {
        return "SG_ Value : 0|8@1+ (" + text + ",0) [0|255] \"\" ECU";
    }
    if (field == "offset")
    {
        return "SG_ Value : 0|8@1+ (1," + text + ") [0|255] \"\" ECU";
    }
    if (field == "minimum")
    {
        return "SG_ Value : 0|8@1+ (1,0) [" + text + "|255] \"\" ECU";
    }
    // The minimum drops to -255 here, so that a small or negative maximum does not trip the rule
    // that the minimum may not exceed the maximum.
    return "SG_ Value : 0|8@1+ (1,0) [-255|" + text + "] \"\" ECU";
}

// The text without commas and C-locale blanks.
std::string WithoutBlanks(const std::string& text)
{
    // Lets a receiver list be compared without regard to how its names were split or trimmed: "A,B
    // , C" and the joined names "A", "B", "C" both become "ABC". The cast to unsigned char is
    // needed because std::isspace is undefined for negative values, which plain char can hold.
    std::string kept;
    for (const char c : text)
    {
        if (c != ',' && std::isspace(static_cast<unsigned char>(c)) == 0)
        {
            kept += c;
        }
    }
    return kept;
}

// The statement error of a handler, or an empty text when it accepts.
QString HandlerError(const DbcStatementHandler& handler, const std::string& statement,
                     DbcParseContext& context)
{
    // Turns acceptance and rejection into one comparable text. Exceptions that do not derive from
    // std::runtime_error pass through and end the test, so they are not mistaken for a rejected
    // statement.
    try
    {
        handler.Handle(statement, context);
    }
    catch (const std::runtime_error& error)
    {
        return QString::fromStdString(error.what());
    }
    return {};
}

// Bytes handed out in reads of at most chunk bytes; the read at failAt fails once with EIO.
// Reads after the failure go on with the rest, so a reader that read on would show it.
struct FailingSource
{
    std::string bytes;
    // Must be above zero: a read that returns zero bytes tells the stream it is at the end of the
    // file.
    std::size_t chunk = 0;
    // Offset of the failing read, at most bytes.size(). An offset equal to the size makes the read
    // fail just where the end of the file would have been found.
    std::size_t failAt = 0;
    std::size_t handedOut = 0;
    bool failed = false;
};

// Read callback with the contract glibc expects: the number of bytes stored, 0 at the end, or -1
// with errno set. The cookie is the FailingSource, whose handedOut offset carries the position
// from one call to the next.
ssize_t ReadFailingSource(void* cookie, char* buffer, std::size_t size)
{
    FailingSource& source = *static_cast<FailingSource*>(cookie);
    // The failure waits until exactly failAt bytes are out and then happens once, because failed
    // stays set. With failAt 0 the first read fails.
    if (!source.failed && source.handedOut == source.failAt)
    {
        source.failed = true;
        errno = EIO;
        return -1;
    }
    // Before the failure a read stops at failAt, so no chunk steps over the failing offset. With
    // chunk 35 and failAt 35 the first call gives 35 bytes and the second fails. Afterwards the
    // limit is the full size, and the count falls to 0 once everything is out.
    const std::size_t limit = source.failed ? source.bytes.size() : source.failAt;
    const std::size_t count = std::min({size, source.chunk, limit - source.handedOut});
    std::memcpy(buffer, source.bytes.data() + source.handedOut, count);
    source.handedOut += count;
    return static_cast<ssize_t>(count);
}

struct FileCloser
{
    // unique_ptr calls its deleter for a non-null pointer only, so a failed fopencookie never
    // reaches fclose.
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The parse of the bytes read through a glibc stream over such a source.
DbcParseResult ParseFailingRead(const std::string& bytes, std::size_t chunk, std::size_t failAt,
                                const std::string& path)
{
    // The offset is capped at the size because ReadFailingSource copies up to failAt without
    // comparing it with the length of the bytes. The source is declared before the stream, so it
    // is destroyed after the stream that points to it.
    FailingSource source{bytes, chunk, std::min(failAt, bytes.size())};
    // Value initialization leaves the write, seek and close callbacks null; a read-only stream
    // needs no more than the read callback.
    cookie_io_functions_t functions{};
    functions.read = ReadFailingSource;
    const std::unique_ptr<std::FILE, FileCloser> file(fopencookie(&source, "r", functions));
    if (!file)
    {
        throw std::runtime_error("fopencookie failed");
    }
    // The path is a mere label for the diagnostics here, since the bytes come from the open
    // stream.
    return dbc_detail::ParseOpenFile(file.get(), path, {});
}

} // namespace

// ---------------------------------------------------------------------------
// Reader
// ---------------------------------------------------------------------------

void ParserChecks::emptyAndBlankFiles_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray();
    // Two line ends, the first with a carriage return, so both forms of an empty line pass through
    // the reader without a statement.
    QTest::newRow("blanks and line ends") << QByteArray(" \t\r\n\n");
}

void ParserChecks::emptyAndBlankFiles()
{
    QFETCH(QByteArray, text);
    DbcFiles files;
    const DbcParseResult result =
        DbcParser().ParseFileWithDiagnostics(files.Write(text.toStdString()));
    QVERIFY(result.diagnostics.empty());
    QVERIFY(!result.HasErrors());
    QVERIFY(IsEmptyModel(result.database));
}

void ParserChecks::crlfFileWithRelativePathAndSpaces()
{
    DbcFiles files;
    const std::string absolute =
        files.Write("\r\n\tVENDOR_EXTENSION_ data;\r\n\r\nUNKNOWN_", "name with spaces.dbc");
    const std::string relative =
        QDir::current().relativeFilePath(QString::fromStdString(absolute)).toStdString();
    // Guards the setup: with an absolute path the comparisons below would no longer show that
    // diagnostics carry the path in the form the caller gave it.
    QVERIFY(!QDir::isAbsolutePath(Q(relative)));
    const DbcParseResult result = DbcParser().ParseFileWithDiagnostics(relative);
    QCOMPARE(result.diagnostics.size(), std::size_t{2});
    RETURN_IF_FAILED(CheckWarning(result.diagnostics[0], relative, 2, "VENDOR_EXTENSION_"));
    CheckWarning(result.diagnostics[1], relative, 4, "UNKNOWN_");
    QVERIFY(result.database.frames.empty());
}

// The transmitter and the last receiver are the fields that end their lines. A carriage return
// left on the line would make them "ECU\r" and "ECU2\r", which the exact comparisons catch.
void ParserChecks::crlfLeavesNoCarriageReturn()
{
    const DbcDatabase database =
        ParseClean("BO_ 1 Frame: 8 ECU\r\nSG_ Value : 0|8@1+ (1,0) [0|255] \"V\" ECU1, ECU2\r\n");
    QCOMPARE(database.frames.size(), std::size_t{1});
    const FrameInfo& frame = database.frames[0];
    QCOMPARE(Q(frame.transmitter), QStringLiteral("ECU"));
    QCOMPARE(frame.signals.size(), std::size_t{1});
    QCOMPARE(Q(frame.signals[0].unit), QStringLiteral("V"));
    QCOMPARE(frame.signals[0].receivers, (std::vector<std::string>{"ECU1", "ECU2"}));
}

// A UTF-8 byte-order mark opens the file only; elsewhere it is part of its line.
void ParserChecks::byteOrderMark_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("code"); // of the one diagnostic, -1 for none
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("signals");
    const std::string mark = "\xEF\xBB\xBF";
    // Takes the code as an int because the table also needs -1 for a file without a diagnostic;
    // line and message are not looked at in that case.
    const auto row = [](const char* name, const std::string& text, int code, int line,
                        const std::string& message, int frames, int signals)
    {
        QTest::newRow(name) << QByteArray::fromStdString(text) << code << line << Q(message)
                            << frames << signals;
    };
    const int warning = static_cast<int>(DbcDiagnosticCode::UnsupportedStatement);
    row("before VERSION", Lines({mark + "VERSION \"1\"", "BO_ 1 Frame: 8 ECU", "UNKNOWN_ data;"}),
        warning, 3, UnsupportedMessage("UNKNOWN_"), 1, 0);
    row("before BO_ with a signal below", Lines({mark + "BO_ 1 Frame: 8 ECU", kReferenceSignal}),
        -1, 0, "", 1, 1);
    // The message names the identifier alone and the line is 1, so the mark neither shifts the
    // count nor leaks into the statement. The second line goes unreported because the parse has
    // already ended.
    row("before a line that fails", Lines({mark + "BO_ invalid Frame: 8 ECU", "UNKNOWN_ data;"}),
        static_cast<int>(DbcDiagnosticCode::InvalidStatement), 1, "Invalid CAN ID: invalid", 0, 0);
    row("at the start of line 2", Lines({"VERSION \"1\"", mark + "BO_ 1 Frame: 8 ECU"}), warning, 2,
        UnsupportedMessage(mark + "BO_"), 0, 0);
}

void ParserChecks::byteOrderMark()
{
    QFETCH(QByteArray, text);
    QFETCH(int, code);
    QFETCH(int, line);
    QFETCH(QString, message);
    QFETCH(int, frames);
    QFETCH(int, signals);
    DbcFiles files;
    const std::string path = files.Write(text.toStdString());
    const DbcParseResult result = DbcParser().ParseFileWithDiagnostics(path);
    QCOMPARE(result.diagnostics.size(), std::size_t{code < 0 ? 0u : 1u});
    if (code >= 0)
    {
        // This mapping from code to severity holds for the rows above only. SG_MUL_VAL_ in
        // failingFiles_data carries the same UnsupportedStatement code and is checked as a failed
        // parse.
        const auto severity = code == static_cast<int>(DbcDiagnosticCode::UnsupportedStatement)
                                  ? DbcDiagnosticSeverity::Warning
                                  : DbcDiagnosticSeverity::Error;
        CheckDiagnostic(result.diagnostics[0], severity, static_cast<DbcDiagnosticCode>(code), path,
                        static_cast<std::size_t>(line), message.toStdString());
    }
    QCOMPARE(result.database.frames.size(), static_cast<std::size_t>(frames));
    // A row without frames has no frames[0] to index; its signals column is then ignored.
    if (frames > 0)
    {
        QCOMPARE(result.database.frames[0].signals.size(), static_cast<std::size_t>(signals));
    }
}

// Parser objects are const and reused, so state has to live in each parse. The order matters: an
// open failure and a read failure come first, and good files follow on the same parser.
void ParserChecks::parserServesManyFiles()
{
    const DbcParser parser;
    DbcFiles files;

    const std::string missing = files.Path("does not exist.dbc");
    RETURN_IF_FAILED(CheckFailure(parser.ParseFileWithDiagnostics(missing), parser, missing,
                                  DbcDiagnosticCode::FileOpenError, 0,
                                  "Failed to open DBC file: " + missing));

    // The parent folder of a written file is a directory that surely exists. On Linux a directory
    // can be opened for reading but not read, so it yields FileReadError, not FileOpenError.
    const std::string directory = std::filesystem::path(files.Write("")).parent_path().string();
    RETURN_IF_FAILED(CheckFailure(parser.ParseFileWithDiagnostics(directory), parser, directory,
                                  DbcDiagnosticCode::FileReadError, 0,
                                  "Failed to read DBC file: " + directory));

    // Nothing of a failed parse reaches the next one, on the same parser or a new one.
    const DbcParser fresh;
    for (const DbcParser* reader : {&parser, &fresh})
    {
        const DbcParseResult result =
            reader->ParseFileWithDiagnostics(files.Write("BO_ 1 Frame: 1 ECU"));
        QVERIFY(result.diagnostics.empty());
        QCOMPARE(result.database.frames.size(), std::size_t{1});
        QCOMPARE(Q(result.database.frames[0].name), QStringLiteral("Frame"));
    }

    // A failed parse sits between two good ones. The stray SG_ must not attach to the frame First
    // of the previous file, and the second file must hold its own frame with identifier 2 and
    // nothing from before.
    const DbcDatabase first = parser.ParseFile(files.Write("BO_ 1 First: 8 ECU"));
    QCOMPARE(first.frames.size(), std::size_t{1});
    QVERIFY(ParseFileError(parser, files.Write("SG_ Speed : invalid"))
                .contains(QStringLiteral("Signal found before any frame")));
    const DbcDatabase second = parser.ParseFile(files.Write("BO_ 2 Second: 8 ECU"));
    QCOMPARE(second.frames.size(), std::size_t{1});
    QCOMPARE(second.frames[0].canId, 2u);
}

// A hard read error keeps every line read whole before it, and reads nothing after it.
void ParserChecks::readFailureKeepsEarlierLines_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("chunk");
    QTest::addColumn<int>("failAt");
    QTest::addColumn<int>("warnings"); // UNKNOWN_ warnings at lines 1 to n before the error
    const auto row =
        [](const char* name, const std::string& text, int chunk, int failAt, int warnings)
    {
        QTest::newRow(name) << QByteArray::fromStdString(text) << chunk << failAt << warnings;
    };
    row("warning line before the failure", "UNKNOWN_ first;\nBO_ 1 Frame: 8 ECU\nUNKNOWN_ after;\n",
        35, 35, 1);
    // Each line takes 12 bytes, so 30 bytes are two whole lines and 6 bytes of the third. The
    // partial line must not be reported. Reads of 5 bytes make lines span several chunks.
    row("inside a block of several lines", "UNKNOWN_ a;\nUNKNOWN_ b;\nUNKNOWN_ c;\nUNKNOWN_ d;\n",
        5, 30, 2);
    // The comment opens at byte 16 and its closing line starts at byte 37, so the failure at 40
    // comes while the text is still open. The unfinished comment gives no diagnostic of its own:
    // one warning and the read error remain.
    row("comment text open",
        "UNKNOWN_ first;\nCM_ \"open\nstill open\nclosed\";\nUNKNOWN_ after;\n", 7, 40, 1);
    // The text has 22 bytes and its second line lacks a line end. At a true end of file that line
    // would count as complete; after a read error it must not, so one warning is expected instead
    // of two.
    row("where the end of the file would be", "UNKNOWN_ a;\nUNKNOWN_ b", 4, 22, 1);
    std::string many;
    for (int line = 0; line < 10000; ++line)
    {
        many += "UNKNOWN_ x;\n";
    }
    row("in a later block", many, 4096, 100006, 8333);
}

void ParserChecks::readFailureKeepsEarlierLines()
{
    QFETCH(QByteArray, text);
    QFETCH(int, chunk);
    QFETCH(int, failAt);
    QFETCH(int, warnings);
    const std::string path = "failing read.dbc";
    const DbcParseResult result =
        ParseFailingRead(text.toStdString(), static_cast<std::size_t>(chunk),
                         static_cast<std::size_t>(failAt), path);
    QCOMPARE(result.diagnostics.size(), static_cast<std::size_t>(warnings) + 1);
    for (std::size_t line = 1; line <= static_cast<std::size_t>(warnings); ++line)
    {
        CheckWarning(result.diagnostics[line - 1], path, line, "UNKNOWN_");
    }
    CheckDiagnostic(result.diagnostics.back(), DbcDiagnosticSeverity::Error,
                    DbcDiagnosticCode::FileReadError, path, 0, "Failed to read DBC file: " + path);
    // A failed read drops the model even where a valid frame line had already been parsed.
    QVERIFY(IsEmptyModel(result.database));
}

void ParserChecks::firstErrorEndsParse()
{
    DbcFiles files;
    const std::string path = files.Write(Lines(
        {"UNKNOWN_ first;", "BO_ invalid Frame: 1 ECU", "UNKNOWN_ after_error;", "SG_ broken"}));
    const DbcParser parser;
    const DbcParseResult result = parser.ParseFileWithDiagnostics(path);
    RETURN_IF_FAILED(CheckFailure(result, parser, path, DbcDiagnosticCode::InvalidStatement, 2,
                                  "Invalid CAN ID: invalid", 2));
    CheckWarning(result.diagnostics.front(), path, 1, "UNKNOWN_");
}

void ParserChecks::deferredErrorFollowsWarnings()
{
    DbcFiles files;
    const std::string path = files.Write(Lines(
        {"BO_ 1 Frame: 1 ECU", "SG_ Value m1 : 0|8@1+ (1,0) [0|255] \"\" ECU", "UNKNOWN_ data;"}));
    const DbcParser parser;
    const DbcParseResult result = parser.ParseFileWithDiagnostics(path);
    RETURN_IF_FAILED(CheckFailure(result, parser, path, DbcDiagnosticCode::InvalidMultiplexing, 2,
                                  "Multiplexed branch has no selector.", 2));
    CheckWarning(result.diagnostics.front(), path, 3, "UNKNOWN_");
}

void ParserChecks::warningsOnlyFileIsAccepted()
{
    DbcFiles files;
    const std::string path = files.Write(Lines(
        {"VERSION \"1.0\"", "NS_ :", "\tCM_", "\tBA_", "\tSIG_VALTYPE_", "\tSG_MUL_VAL_", "",
         "BS_:", "BU_: ECU", "BO_ 1 Frame: 8 ECU", kReferenceSignal, "SIG_VALTYPE_ 1 Value : 1;",
         "BA_REL_ \"SignalType\" SG_ 1 Value 1;", "VENDOR_EXTENSION_ data;"}));
    const DbcParser parser;
    const DbcParseResult result = parser.ParseFileWithDiagnostics(path);
    QVERIFY(!result.HasErrors());
    QCOMPARE(result.diagnostics.size(), std::size_t{3});
    RETURN_IF_FAILED(CheckWarning(result.diagnostics[0], path, 12, "SIG_VALTYPE_"));
    RETURN_IF_FAILED(CheckWarning(result.diagnostics[1], path, 13, "BA_REL_"));
    RETURN_IF_FAILED(CheckWarning(result.diagnostics[2], path, 14, "VENDOR_EXTENSION_"));
    QCOMPARE(result.database.frames.size(), std::size_t{1});
    QCOMPARE(result.database.frames[0].signals.size(), std::size_t{1});

    // ParseFile hands out no diagnostics, so this shows that warnings alone do not make it refuse
    // a file.
    const DbcDatabase database = parser.ParseFile(path);
    QCOMPARE(database.frames.size(), std::size_t{1});
    QCOMPARE(Q(database.frames[0].signals[0].name), QStringLiteral("Value"));
}

void ParserChecks::headerStatementsStayQuiet_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("header lines") << QByteArray("VERSION \"1.0 beta\"\nNS_ :\nBS_:\nBU_: Sender");
    // Entries of the NS_ list may be indented or not, and a blank may stand before the colon of a
    // keyword. The unindented SIG_VALTYPE_ would give a warning if it were taken for a statement.
    QTest::newRow("variants") << QByteArray(
        "VERSION \"\"\nNS_:\nSIG_VALTYPE_\n\tBA_\n BS_ :\n BU_ : ECU");
}

void ParserChecks::headerStatementsStayQuiet()
{
    QFETCH(QByteArray, text);
    QVERIFY(ParseClean(text.toStdString()).frames.empty());
}

void ParserChecks::namespaceBlockEnds_data()
{
    QTest::addColumn<QByteArray>("fifthLine");
    QTest::addColumn<bool>("warned");
    for (const char* line :
         {"BS_", "BS_:", "BS_ :", "BU_", "BU_:", "BU_ : ECU", "BO_ 1 Frame: 1 ECU"})
    {
        QTest::newRow(line) << QByteArray(line) << false;
    }
    QTest::newRow("vendor statement") << QByteArray("VENDOR_EXTENSION_ data;") << true;
}

void ParserChecks::namespaceBlockEnds()
{
    QFETCH(QByteArray, fifthLine);
    QFETCH(bool, warned);
    DbcFiles files;
    // The blank third line and the unindented BA_ on the fourth must not end the list; otherwise
    // BA_ would add a warning and upset the expected count.
    const std::string path = files.Write(
        Lines({"NS_ :", "\tSG_MUL_VAL_", "", "BA_", fifthLine.toStdString(), "SIG_VALTYPE_"}));
    const DbcParseResult result = DbcParser().ParseFileWithDiagnostics(path);
    QVERIFY(!result.HasErrors());
    QCOMPARE(result.diagnostics.size(), std::size_t{warned ? 2u : 1u});
    if (warned)
    {
        RETURN_IF_FAILED(CheckWarning(result.diagnostics.front(), path, 5, "VENDOR_EXTENSION_"));
    }
    CheckWarning(result.diagnostics.back(), path, 6, "SIG_VALTYPE_");
}

void ParserChecks::loneFrameAndSignalKeywordsAreDispatched_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("message");
    const QString missingId = QStringLiteral("Missing CAN ID in frame definition.");
    QTest::newRow("BO_") << QByteArray("NS_:\n\tBA_\n\tBO_") << missingId;
    QTest::newRow("SG_") << QByteArray("NS_:\n\tBA_\n\tSG_")
                         << QStringLiteral("Signal found before any frame definition.");
    QTest::newRow("indented with blanks") << QByteArray("NS_ :\n    BA_\n  BO_") << missingId;
}

void ParserChecks::loneFrameAndSignalKeywordsAreDispatched()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, message);
    CheckStatementError(text.toStdString(), 3, message.toStdString());
}

void ParserChecks::statementErrorNamesItsFirstLine()
{
    DbcFiles files;
    // The empty first line makes the expected number 2, so a count that skipped blank lines would
    // show.
    const std::string path = files.Write("\nSG_ Speed : invalid");
    QVERIFY(ParseFileError(DbcParser(), path).startsWith(Q(path + ":2: ")));
}

// Comment statements are counted over their continuation lines; the assertions hold
// whether or not a handler for CM_ is registered, so they look only at other lines.
void ParserChecks::commentContinuationLines_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("commentLine");
    QTest::addColumn<int>("nextLine");
    QTest::newRow("three lines")
        << QByteArray("BO_ 1 Frame: 1 ECU\nCM_ \"first\nsecond\nthird\";\nUNKNOWN_ after;") << 2
        << 5;
    QTest::newRow("escaped quotes")
        << QByteArray("\nCM_ \"say \\\"hi\\\"\nstill \\\" open\nclosed\";\nUNKNOWN_ after;") << 2
        << 5;
    QTest::newRow("backslash at line end")
        << QByteArray("CM_ \"ends with \\\n\";\nUNKNOWN_ after;") << 1 << 3;
    QTest::newRow("CRLF") << QByteArray("CM_ \"a\r\nb\r\nc\";\r\nUNKNOWN_ after;\r\n") << 1 << 4;
    QTest::newRow("closed on its line") << QByteArray("CM_ \"text\";\nUNKNOWN_ after;") << 1 << 2;
    QTest::newRow("second quoted text open")
        << QByteArray("CM_ \"text\" \"open\nUNKNOWN_ after;") << 1 << 2;
}

void ParserChecks::commentContinuationLines()
{
    QFETCH(QByteArray, text);
    QFETCH(int, commentLine);
    QFETCH(int, nextLine);
    DbcFiles files;
    const std::string path = files.Write(text.toStdString());
    const DbcParseResult result = DbcParser().ParseFileWithDiagnostics(path);
    QVERIFY(!result.HasErrors());
    std::size_t commentDiagnostics = 0;
    std::size_t afterWarnings = 0;
    // Splits the diagnostics by line: those at the start of the comment are counted, and the rest
    // must be the UNKNOWN_ warning. A continuation line handled as a statement of its own would
    // fail here, as its line or keyword differs.
    for (const DbcDiagnostic& diagnostic : result.diagnostics)
    {
        if (diagnostic.lineNumber == static_cast<std::size_t>(commentLine))
        {
            ++commentDiagnostics;
        }
        else
        {
            RETURN_IF_FAILED(
                CheckWarning(diagnostic, path, static_cast<std::size_t>(nextLine), "UNKNOWN_"));
            ++afterWarnings;
        }
    }
    QVERIFY(commentDiagnostics <= 1); // the statement is dispatched once
    QCOMPARE(afterWarnings, std::size_t{1});
}

void ParserChecks::unterminatedCommentTakesRemainingLines()
{
    DbcFiles files;
    // "BO_ invalid" and "SG_ broken" would each fail the parse if they were read as statements. An
    // open comment runs to the end of the file and takes them as text.
    const std::string path =
        files.Write(Lines({"BO_ 1 Frame: 1 ECU", "CM_ \"never closed", "UNKNOWN_ first;",
                           "BO_ invalid Frame: 1 ECU", "SG_ broken"}));
    const DbcParseResult result = DbcParser().ParseFileWithDiagnostics(path);
    // Lines 3 to 5 belong to the comment: none of them is reported on its own.
    QVERIFY(result.diagnostics.size() <= 1);
    for (const DbcDiagnostic& diagnostic : result.diagnostics)
    {
        QCOMPARE(diagnostic.lineNumber, std::size_t{2});
    }
}

// ---------------------------------------------------------------------------
// Failing files
// ---------------------------------------------------------------------------

void ParserChecks::failingFiles_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("count");
    const int statement = static_cast<int>(DbcDiagnosticCode::InvalidStatement);
    const int values = static_cast<int>(DbcDiagnosticCode::InvalidValueDescription);
    const int multiplexing = static_cast<int>(DbcDiagnosticCode::InvalidMultiplexing);
    const int unsupported = static_cast<int>(DbcDiagnosticCode::UnsupportedStatement);
    const std::string frame = "BO_ 1 Frame: 1 ECU";
    const std::string frame2 = "BO_ 1 Frame: 2 ECU";
    // The count is that of all diagnostics, the final error included. Its default of 1 suits files
    // without a warning before the error.
    const auto row = [](const char* name, const std::string& text, int code, int line,
                        const char* message, int count = 1)
    {
        QTest::newRow(name) << QByteArray::fromStdString(text) << code << line
                            << QString::fromUtf8(message) << count;
    };
    row("1 invalid identifier after a warning",
        Lines({"UNKNOWN_ data;", "", "BO_ invalid Frame: 1 ECU"}), statement, 3,
        "Invalid CAN ID: invalid", 2);
    // Unlike other unknown keywords this one stops the parse: extended multiplexing that was
    // skipped with a warning would leave signals decoded under the wrong condition.
    row("2 SG_MUL_VAL_", Lines({frame, "SG_MUL_VAL_ 1 Value Mode 1-2;"}), unsupported, 2,
        "Extended and nested multiplexing are unsupported.");
    row("3 VAL_ without signal", Lines({frame, "VAL_ 1 Missing 0 \"Off\";"}), values, 2,
        "Unresolved VAL_ signal reference: Missing");
    row("4 branch without selector", Lines({frame, "SG_ Value m1 : 0|8@1+ (1,0) [0|255] \"\" ECU"}),
        multiplexing, 2, "Multiplexed branch has no selector.");
    // The frame has one selector, but a signed one. Its raw value is compared with unsigned branch
    // values, so the sign alone is enough for the error.
    row("5 signed selector", Lines({frame, "SG_ Mode M : 0|8@1- (1,0) [-128|127] \"\" ECU"}),
        multiplexing, 2, "Multiplexing requires one unsigned selector per frame.");
    row("6 malformed VAL_", "VAL_ broken", values, 1, "Malformed or unsupported VAL_ statement.");
    row("7 signal before frame", kReferenceSignal, statement, 1,
        "Signal found before any frame definition.");
    row("8 duplicate frame", Lines({frame, "BO_ 1 Duplicate: 1 ECU"}), statement, 2,
        "Duplicate standard frame CAN ID: 1");
    row("9 duplicate signal", Lines({frame, kReferenceSignal, kReferenceSignal}), statement, 3,
        "Duplicate signal name 'Value' in frame 'Frame'.");
    // Bits 8 to 15 lie in the second byte, while the frame has one byte with bits 0 to 7.
    row("10 signal beyond payload", Lines({frame, "SG_ Value : 8|8@1+ (1,0) [0|255] \"\" ECU"}),
        statement, 2, "Signal exceeds the frame payload length.");
    row("11 VAL_ without frame", Lines({frame, "VAL_ 2 Missing 0 \"Off\";"}), values, 2,
        "Unresolved VAL_ frame reference.");
    row("12 duplicate VAL_ key",
        Lines(
            {frame, kReferenceSignal, "VAL_ 1 Value 0 \"Off\";", "VAL_ 1 Value 0 \"Duplicate\";"}),
        values, 4, "Duplicate VAL_ value key for signal: Value");
    // A one-bit selector holds 0 or 1, so branch value 2 can never occur. The two-byte frame makes
    // room for the branch at bits 8 to 15; in a one-byte frame the payload check would fail first
    // with another message.
    row("13 branch beyond selector range",
        Lines({frame2, "SG_ Mode M : 0|1@1+ (1,0) [0|1] \"\" ECU",
               "SG_ Value m2 : 8|8@1+ (1,0) [0|255] \"\" ECU"}),
        multiplexing, 3, "Branch value exceeds selector raw range.");
    row("14 two selectors",
        Lines({frame2, "SG_ Mode M : 0|8@1+ (1,0) [0|255] \"\" ECU",
               "SG_ Other M : 8|8@1+ (1,0) [0|255] \"\" ECU"}),
        multiplexing, 3, "Multiplexing requires one unsigned selector per frame.");
    // Little-endian 0|8 covers bits 0 to 7. Big-endian 7|8 starts at bit 7 and runs down to bit 0,
    // so both fill the same byte although their start bits differ. The error names the later of
    // the two signals.
    row("15 overlap",
        Lines({frame, "SG_ First : 0|8@1+ (1,0) [0|255] \"\" ECU",
               "SG_ Second : 7|8@0+ (1,0) [0|255] \"\" ECU"}),
        multiplexing, 3, kOverlap);
}

void ParserChecks::failingFiles()
{
    QFETCH(QByteArray, text);
    QFETCH(int, code);
    QFETCH(int, line);
    QFETCH(QString, message);
    QFETCH(int, count);
    DbcFiles files;
    const std::string path = files.Write(text.toStdString());
    const DbcParser parser;
    const DbcParseResult result = parser.ParseFileWithDiagnostics(path);
    RETURN_IF_FAILED(CheckFailure(result, parser, path, static_cast<DbcDiagnosticCode>(code),
                                  static_cast<std::size_t>(line), message.toStdString(),
                                  static_cast<std::size_t>(count)));
    if (count == 2)
    {
        CheckWarning(result.diagnostics.front(), path, 1, "UNKNOWN_");
    }
}

// ---------------------------------------------------------------------------
// Frame statements
// ---------------------------------------------------------------------------

void ParserChecks::acceptedFrames_data()
{
    QTest::addColumn<QByteArray>("statement");
    QTest::addColumn<uint>("canId");
    QTest::addColumn<bool>("isExtended");
    QTest::addColumn<int>("dlc");
    QTest::addColumn<QString>("transmitter");
    const auto row = [](const char* statement, uint canId, bool extended, int dlc,
                        const char* transmitter = "ECU")
    {
        QTest::newRow(statement) << QByteArray(statement) << canId << extended << dlc
                                 << QString::fromUtf8(transmitter);
    };
    // Identifiers up to 2047 are standard ones. From 2048 on the frame is extended even without
    // the flag bit, and 536870911 is the largest 29-bit value.
    row("BO_ 0 Frame: 0 ECU", 0, false, 0);
    row("BO_ 2047 Frame: 8 ECU", 2047, false, 8);
    row("BO_ 2048 Frame: 64 ECU", 2048, true, 64);
    row("BO_ 536870911 Frame: 255 ECU", 536870911, true, 255);
    // Bit 31 marks an extended frame and is removed from the stored identifier: 2147483649 is
    // 2147483648 + 1, hence 1, and 2684354559 leaves 536870911.
    row("BO_ 2147483649 Frame: 8 ECU", 1, true, 8);
    row("BO_ 2684354559 Frame: 8 ECU", 536870911, true, 8);
    row("  BO_\t256\tFrame :\t8\tECU  \r", 256, false, 8);
    row("BO_ 1 Frame:8 ECU", 1, false, 8);
    // The transmitter is one blank-free word taken as it stands, so a semicolon or a second colon
    // belongs to it. Only the colon after the frame name separates fields, and leading zeros of
    // the length do not matter.
    row("BO_ 1 Frame: 8 ECU;", 1, false, 8, "ECU;");
    row("BO_ 1 Frame: 008 E:C;U", 1, false, 8, "E:C;U");
}

void ParserChecks::acceptedFrames()
{
    QFETCH(QByteArray, statement);
    QFETCH(uint, canId);
    QFETCH(bool, isExtended);
    QFETCH(int, dlc);
    QFETCH(QString, transmitter);
    const DbcDatabase database = ParseClean(statement.toStdString());
    QCOMPARE(database.frames.size(), std::size_t{1});
    const FrameInfo& frame = database.frames[0];
    QCOMPARE(Q(frame.name), QStringLiteral("Frame"));
    QCOMPARE(frame.canId, canId);
    QCOMPARE(frame.isExtended, isExtended);
    QCOMPARE(static_cast<int>(frame.dlc), dlc);
    QCOMPARE(Q(frame.transmitter), transmitter);
    // With the default options no PGN is derived, not even for the extended identifiers among the
    // rows.
    QVERIFY(!frame.hasPgn);
    QCOMPARE(frame.pgn, 0u);
    QVERIFY(frame.signals.empty() && frame.comment.empty() && frame.attributes.empty());
    QVERIFY(!frame.frameFormat && !frame.cycleTimeMs);
}

void ParserChecks::rejectedFrames_data()
{
    QTest::addColumn<QByteArray>("statement");
    QTest::addColumn<QString>("message");
    const auto row = [](const char* statement, const std::string& message)
    {
        QTest::newRow(statement) << QByteArray(statement) << Q(message);
    };
    const std::string range = "CAN ID exceeds the 29-bit identifier range.";
    // The fields are read from left to right and the first bad or absent one decides the message.
    // "BO_ invalid" reports its identifier although the colon, the length and the transmitter are
    // absent too.
    row("BO_ invalid", "Invalid CAN ID: invalid");
    row("BO_", "Missing CAN ID in frame definition.");
    row("BO_ 1", "Missing ':' in frame definition.");
    row("BO_ 1 : 8 ECU", "Missing or invalid frame name.");
    row("BO_ 1 Frame 8 ECU", "Missing ':' in frame definition.");
    row("BO_ 1 Frame:", "Missing payload length in frame definition.");
    row("BO_ 1 Frame: 8", "Missing transmitter in frame definition.");
    row("BO_ 1 Frame: 8 ECU extra", "Unexpected trailing field in frame definition: extra");
    row("BO_ 1 Two Names: 8 ECU", "Missing or invalid frame name.");
    // These texts are no unsigned 32-bit decimal number: signs, hex, fractions and trailing
    // letters are refused, and 4294967296 is one more than 32 bits can hold.
    for (const char* id : {"-1", "+1", "1x", "0x123", "1.5", "4294967296", "999999999999999999999"})
    {
        QTest::newRow(id) << QByteArray::fromStdString(std::string("BO_ ") + id + " Frame: 8 ECU")
                          << Q(std::string("Invalid CAN ID: ") + id);
    }
    // These fit 32 bits but exceed 29 once bit 31 is taken off: 2684354560 leaves 536870912, one
    // above the limit, and 4294967295 leaves 2147483647.
    for (const char* id : {"536870912", "1073741824", "2684354560", "4294967295"})
    {
        QTest::newRow(id) << QByteArray::fromStdString(std::string("BO_ ") + id + " Frame: 8 ECU")
                          << Q(range);
    }
    for (const char* dlc : {"-1", "+8", "8x", "8.5", "256", "4294967296"})
    {
        QTest::newRow(dlc) << QByteArray::fromStdString(std::string("BO_ 1 Frame: ") + dlc + " ECU")
                           << Q(std::string("Invalid payload length: ") + dlc);
    }
    row("BO_\tinvalid", "Invalid CAN ID: invalid");
    // The identifier runs up to the first blank, so the misplaced colon becomes part of the word
    // that is reported.
    row("BO_ 100:Frame 8 ECU", "Invalid CAN ID: 100:Frame");
    row("BO_ 1 Frame: 8 ECU ;", "Unexpected trailing field in frame definition: ;");
    // The range is checked as soon as the number is read, before the absent name and colon are
    // noticed.
    row("BO_ 536870912", range);
    row("BO_X 1 Frame: 8 ECU", "Missing CAN ID in frame definition.");
}

void ParserChecks::rejectedFrames()
{
    QFETCH(QByteArray, statement);
    QFETCH(QString, message);
    // BO_X has no handler of its own; the frame handler still refuses it.
    if (statement.startsWith("BO_X"))
    {
        DbcDatabase database;
        DbcParseContext context{.database = database, .lineNumber = 3};
        QCOMPARE(HandlerError(DbcFrameHandler(), statement.toStdString(), context), message);
        // A refused frame must leave no trace in the model nor in signalLines, the list of line
        // numbers kept beside the frames.
        QVERIFY(database.frames.empty() && context.signalLines.empty());
        return;
    }
    CheckStatementError("VERSION \"\"\n\n" + statement.toStdString(), 3, message.toStdString());
}

void ParserChecks::duplicateFrames_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<QString>("message");
    QTest::newRow("standard") << QByteArray("1") << QByteArray("1")
                              << QStringLiteral("Duplicate standard frame CAN ID: 1");
    QTest::newRow("flagged") << QByteArray("2147483649") << QByteArray("2147483649")
                             << QStringLiteral("Duplicate extended frame CAN ID: 1");
    // 2147485696 is the flag plus 2048. Since 2048 is extended by its size alone, both spellings
    // mean the same frame in either order, and the message prints the identifier without the flag.
    QTest::newRow("2048 then flagged") << QByteArray("2048") << QByteArray("2147485696")
                                       << QStringLiteral("Duplicate extended frame CAN ID: 2048");
    QTest::newRow("flagged then 2048") << QByteArray("2147485696") << QByteArray("2048")
                                       << QStringLiteral("Duplicate extended frame CAN ID: 2048");
    QTest::newRow("largest") << QByteArray("536870911") << QByteArray("2684354559")
                             << QStringLiteral("Duplicate extended frame CAN ID: 536870911");
}

void ParserChecks::duplicateFrames()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(QString, message);
    static const DbcParser parser; // shared by every row
    DbcFiles files;
    // Another frame stands between the two, so comparing with the previous frame alone would not
    // find the duplicate.
    const std::string path =
        files.Write(Lines({"BO_ " + first.toStdString() + " First: 8 ECU", "BO_ 2 Other: 8 ECU", "",
                           "  BO_\t" + second.toStdString() + "\tSecond: 8 ECU"}));
    RETURN_IF_FAILED(CheckFailure(parser.ParseFileWithDiagnostics(path), parser, path,
                                  DbcDiagnosticCode::InvalidStatement, 4, message.toStdString()));
    // The identifiers of the failed file must be forgotten: for the first row this is the very
    // identifier that was just refused as a duplicate, on the same static parser.
    const DbcParseResult after = parser.ParseFileWithDiagnostics(files.Write("BO_ 1 First: 8 ECU"));
    QVERIFY(after.diagnostics.empty());
    QCOMPARE(after.database.frames.size(), std::size_t{1});
}

// Identifier 1 may occur once as a standard and once as an extended frame. Frame names may repeat,
// signal names may repeat across frames, and within a frame "State" and "state" are two signals
// because case counts.
void ParserChecks::framesAreKeyedByIdentifierAndFlag()
{
    const DbcDatabase database = ParseClean(
        Lines({"BO_ 1 Shared: 1 ECU", kReferenceSignal, "BO_ 2147483649 Shared: 1 ECU",
               kReferenceSignal, "BO_ 2 Shared: 2 ECU", "SG_ State : 0|8@1+ (1,0) [0|255] \"\" ECU",
               "SG_ state : 8|8@1+ (1,0) [0|255] \"\" ECU"}));
    QCOMPARE(database.frames.size(), std::size_t{3});
    for (const FrameInfo& frame : database.frames)
    {
        QCOMPARE(Q(frame.name), QStringLiteral("Shared"));
    }
    QCOMPARE(database.frames[0].canId, 1u);
    QVERIFY(!database.frames[0].isExtended);
    QCOMPARE(database.frames[1].canId, 1u);
    QVERIFY(database.frames[1].isExtended);
    QCOMPARE(database.frames[2].canId, 2u);
    QCOMPARE(database.frames[2].signals.size(), std::size_t{2});
    QCOMPARE(Q(database.frames[2].signals[1].name), QStringLiteral("state"));
}

void ParserChecks::j1939Pgns_data()
{
    QTest::addColumn<QByteArray>("identifier");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("hasPgn");
    QTest::addColumn<uint>("pgn");
    for (std::uint32_t h = 0; h < 4; ++h)
    {
        for (const std::uint32_t pf : {239u, 240u})
        {
            for (const std::uint32_t ps : {0u, 171u})
            {
                // Builds a flagged identifier from its fields: h fills bits 24 and 25, pf bits 16
                // to 23, ps bits 8 to 15, and 66 is the lowest byte, which does not belong to the
                // PGN.
                const std::uint32_t id =
                    2147483648u + h * 16777216u + pf * 65536u + ps * 256u + 66u;
                // Below pf 240 the ps byte is a destination address and drops out: pf 239 gives
                // 239 * 256 = 61184 for both ps values. From 240 on it counts: h 3, pf 240 and ps
                // 171 give 196608 + 61440 + 171 = 258219.
                const std::uint32_t pgn = h * 65536u + (pf == 239u ? 61184u : 61440u + ps);
                const QByteArray text = QByteArray::number(id);
                QTest::newRow(("on " + text).constData()) << text << true << true << uint{pgn};
                QTest::newRow(("off " + text).constData()) << text << false << false << 0u;
            }
        }
    }
    // The next two rows repeat two identifiers of the loop with results written out as numbers, so
    // a slip in the loop's arithmetic cannot hide behind an equal slip in the parser.
    QTest::newRow("on 2163146818") << QByteArray("2163146818") << true << true << 61184u;
    QTest::newRow("on 2213587778") << QByteArray("2213587778") << true << true << 258219u;
    // A standard frame has no PGN even with the option on. Identifier 2048 is extended and yields
    // PGN 0, which is a real result; hasPgn is what tells it apart from a frame without one.
    QTest::newRow("on standard 2047") << QByteArray("2047") << true << false << 0u;
    QTest::newRow("on 2048") << QByteArray("2048") << true << true << 0u;
    QTest::newRow("off 2048") << QByteArray("2048") << false << false << 0u;
}

void ParserChecks::j1939Pgns()
{
    QFETCH(QByteArray, identifier);
    QFETCH(bool, enabled);
    QFETCH(bool, hasPgn);
    QFETCH(uint, pgn);
    DbcParserOptions options;
    options.enableJ1939 = enabled;
    const DbcDatabase database =
        ParseClean("BO_ " + identifier.toStdString() + " Frame: 8 ECU", options);
    QCOMPARE(database.frames.size(), std::size_t{1});
    QCOMPARE(database.frames[0].hasPgn, hasPgn);
    QCOMPARE(database.frames[0].pgn, pgn);
}

// ---------------------------------------------------------------------------
// Signal statements
// ---------------------------------------------------------------------------

void ParserChecks::referenceSignal()
{
    const SignalInfo signal = ParseOneSignal(kReferenceSignal);
    QCOMPARE(Q(signal.name), QStringLiteral("Value"));
    // The enum goes through int so that QCOMPARE can print both values when they differ.
    QCOMPARE(static_cast<int>(signal.multiplexing.role),
             static_cast<int>(MultiplexRole::Unconditional));
    QCOMPARE(signal.multiplexing.value, std::uint64_t{0});
    QCOMPARE(signal.startBit, 0u);
    QCOMPARE(signal.length, 8u);
    QVERIFY(signal.isLittleEndian);
    QVERIFY(!signal.isSigned);
    QCOMPARE(signal.factor, 1.0);
    QCOMPARE(signal.offset, 0.0);
    QCOMPARE(signal.minimum, 0.0);
    QCOMPARE(signal.maximum, 255.0);
    QVERIFY(signal.unit.empty());
    QCOMPARE(signal.receivers, std::vector<std::string>{"ECU"});
    QVERIFY(signal.valueDescriptions.empty() && signal.comment.empty() &&
            signal.attributes.empty());
}

void ParserChecks::signalSpacingAndFields()
{
    // Blanks and tabs are allowed around the separators but not between the byte order and the
    // sign; rejectedSignals_data holds "@1 +" as the counterpart.
    SignalInfo signal =
        ParseOneSignal("SG_\tValue\t:\t0 | 8 @1+ ( 1 , 0 ) [ 0 | 255 ] \"rpm\" ECU1,\tECU2");
    QCOMPARE(Q(signal.name), QStringLiteral("Value"));
    QCOMPARE(Q(signal.unit), QStringLiteral("rpm"));
    QCOMPARE(signal.receivers, (std::vector<std::string>{"ECU1", "ECU2"}));

    // Other C blanks belong to a receiver's name for the grammar but are trimmed from it; a
    // name of nothing else is dropped.
    signal = ParseOneSignal("SG_ Value : 0|8@1+ (1,0) [0|255] \"\" \vECU1\v ,\v, ECU2");
    QCOMPARE(signal.receivers, (std::vector<std::string>{"ECU1", "ECU2"}));

    // Inside the quotes the unit is kept as written, with its outer blanks, the tab, the colon and
    // the semicolon, although the statement itself starts after indentation.
    signal = ParseOneSignal("   SG_ Value : 0|8@1+ (1,0) [0|255] \" a\t:b; \" ECU");
    QCOMPARE(Q(signal.unit), QStringLiteral(" a\t:b; "));

    // Exponents and digits on one side of the point alone are valid: .5e+1 is 5, -2.5E-1 is -0.25,
    // -1. is -1 and +2e2 is 200.
    signal = ParseOneSignal("SG_ Value : 0|8@1+ (.5e+1,-2.5E-1) [-1.|+2e2] \"\" ECU");
    QCOMPARE(signal.factor, 5.0);
    QCOMPARE(signal.offset, -0.25);
    QCOMPARE(signal.minimum, -1.0);
    QCOMPARE(signal.maximum, 200.0);

    // A zero factor, a negative factor and a range of a single value are all accepted; the only
    // order rule is that the minimum may not exceed the maximum.
    const DbcDatabase database =
        ParseClean(Lines({"BO_ 1 Frame: 8 ECU", "SG_ Value : 0|8@1+ (0,0) [0|0] \"\" ECU",
                          "SG_ Negative : 8|8@1- (-1,0) [-255|0] \"\" ECU"}));
    QCOMPARE(database.frames[0].signals.size(), std::size_t{2});
    QCOMPARE(database.frames[0].signals[0].factor, 0.0);
    QCOMPARE(database.frames[0].signals[1].factor, -1.0);
    QVERIFY(database.frames[0].signals[1].isSigned);
}

void ParserChecks::edgeLayouts_data()
{
    QTest::addColumn<uint>("startBit");
    QTest::addColumn<uint>("length");
    QTest::addColumn<QByteArray>("orderAndSign");
    QTest::addColumn<int>("dlc");
    QTest::newRow("intel first bit") << 0u << 1u << QByteArray("1+") << 1;
    QTest::newRow("motorola top bit") << 7u << 1u << QByteArray("0-") << 1;
    QTest::newRow("intel 64") << 0u << 64u << QByteArray("1+") << 8;
    // Big-endian signals start at their most significant bit and run down through each byte.
    // Starting at 7, the 64 bits take byte 0 from bit 7 to 0, then byte 1, and so on up to byte 7.
    QTest::newRow("motorola 64") << 7u << 64u << QByteArray("0-") << 8;
    QTest::newRow("intel last bit") << 63u << 1u << QByteArray("1+") << 8;
    // Bit 56 is the lowest bit of byte 7 and therefore the last one in big-endian order. One bit
    // fits there; a length of two is refused in rejectedSignals_data.
    QTest::newRow("motorola last byte") << 56u << 1u << QByteArray("0+") << 8;
    // Bits 3 to 0 of byte 0 give four bits and bits 15 to 8 of byte 1 give eight, together 12, so
    // the signal ends exactly at the end of the second byte.
    QTest::newRow("motorola 3|12") << 3u << 12u << QByteArray("0+") << 2;
    // 255 * 8 = 2040 bits are numbered 0 to 2039, so this is the last bit of the longest frame.
    QTest::newRow("last bit of 255 bytes") << 2039u << 1u << QByteArray("1+") << 255;
}

void ParserChecks::edgeLayouts()
{
    QFETCH(uint, startBit);
    QFETCH(uint, length);
    QFETCH(QByteArray, orderAndSign);
    QFETCH(int, dlc);
    const SignalInfo signal =
        ParseOneSignal("SG_ Value : " + std::to_string(startBit) + "|" + std::to_string(length) +
                           "@" + orderAndSign.toStdString() + " (1,0) [0|1] \"\" ECU",
                       dlc);
    QCOMPARE(signal.startBit, startBit);
    QCOMPARE(signal.length, length);
    QCOMPARE(signal.isLittleEndian, orderAndSign.startsWith('1'));
    QCOMPARE(signal.isSigned, orderAndSign.endsWith('-'));
}

void ParserChecks::multiplexingMarkers_data()
{
    QTest::addColumn<QByteArray>("marker");
    QTest::addColumn<int>("role");
    QTest::addColumn<qulonglong>("value");
    QTest::newRow("selector") << QByteArray("M") << static_cast<int>(MultiplexRole::Selector)
                              << qulonglong{0};
    QTest::newRow("branch") << QByteArray("m3") << static_cast<int>(MultiplexRole::Branch)
                            << qulonglong{3};
    QTest::newRow("leading zeros")
        << QByteArray("m007") << static_cast<int>(MultiplexRole::Branch) << qulonglong{7};
    // 2^64 - 1 is the largest value that fits the 64-bit branch field; one more is refused in
    // rejectedSignals_data.
    QTest::newRow("largest") << QByteArray("m18446744073709551615")
                             << static_cast<int>(MultiplexRole::Branch)
                             << qulonglong{18446744073709551615ull};
}

void ParserChecks::multiplexingMarkers()
{
    QFETCH(QByteArray, marker);
    QFETCH(int, role);
    QFETCH(qulonglong, value);
    // Parsed through the handler: a lone branch would fail the end-of-file check.
    DbcDatabase database;
    DbcParseContext context{.database = database, .lineNumber = 1};
    // The frame has to come first: it becomes the current frame to which the signal handler adds
    // the signal.
    DbcFrameHandler().Handle("BO_ 1 Frame: 8 ECU", context);
    DbcSignalHandler().Handle(
        "SG_ State " + marker.toStdString() + " : 0|8@1+ (1,0) [0|255] \"\" ECU", context);
    const SignalInfo& signal = database.frames[0].signals[0];
    QCOMPARE(Q(signal.name), QStringLiteral("State"));
    QCOMPARE(static_cast<int>(signal.multiplexing.role), role);
    QCOMPARE(qulonglong{signal.multiplexing.value}, value);
}

void ParserChecks::rejectedSignals_data()
{
    QTest::addColumn<QByteArray>("statement");
    QTest::addColumn<int>("dlc");
    QTest::addColumn<QString>("message");
    const std::string reference = kReferenceSignal;
    int count = 0;
    const auto row = [&count](const std::string& statement, const std::string& message, int dlc = 8)
    {
        // The running number keeps row names distinct when two statements are alike and makes a
        // failing row easy to find.
        const std::string name = std::to_string(++count) + " " + statement;
        QTest::newRow(name.c_str()) << QByteArray::fromStdString(statement) << dlc << Q(message);
    };

    const std::string malformed = "Malformed or unsupported SG_ signal definition.";
    // These do not fit the grammar at all, so they end in one general message before any field is
    // looked at: no receivers, empty receivers between commas, text after the list, empty or split
    // numbers, a quote inside the unit, or a blank between order and sign.
    for (const std::string& statement :
         {std::string("SG_"), std::string("SG_ Value"),
          std::string("SG_ Value : 0|8@1+ (1,0) [0|255] ECU"), Replace(reference, " ECU", ""),
          reference + ",", reference + " , ", reference + " extra", reference + " ECU2",
          std::string("SG_ : 0|8@1+ (1,0) [0|255] \"\" ECU"), Replace(reference, "(1,0)", "(,0)"),
          Replace(reference, "(1,0)", "(1,)"), Replace(reference, "[0|255]", "[|255]"),
          Replace(reference, "[0|255]", "[0|]"), Replace(reference, "(1,0)", "(1 2,0)"),
          Replace(reference, "\"\"", "\"a\"b\""), Replace(reference, "\"\"", "\""),
          Replace(reference, "@1+", "@1 +"), Replace(reference, " ECU", "\tECU\t;")})
    {
        row(statement, malformed);
    }
    // The order must be a single 0 or 1 followed by a single sign. Replace hits the "1+" after the
    // "@", since the "1" in "(1,0)" comes later and has no sign behind it.
    for (const char* order : {"2+", "9-", "1", "1x", "1++", "01+"})
    {
        row(Replace(reference, "1+", order), malformed);
    }
    for (const char* removed : {"|", "@", "(", ")", "[", "]", "\""})
    {
        row(Replace(reference, removed, ""), malformed);
    } // Only blanks end the number groups, so a stray '|' stays inside the length.
    row(Replace(reference, "Value :", "Value:0|"), "Invalid signal length: 0|8");

    const std::string name = "Invalid signal name or multiplexing marker.";
    // With three blanks before the colon the grammar still finds a text there, and the later name
    // check refuses it. "SG_ :" in the list above has one blank, which leaves nothing for the
    // name, and so is malformed.
    row(Replace(reference, "Value", " "), name);
    row(Replace(reference, "Value", "Bad M m1"), name);
    // The second word decides the message: one that is neither "M" nor begins with "m" is
    // unsupported as a marker, while three words make the whole name part invalid.
    row(Replace(reference, "Value", "Two Names"), "Unsupported multiplexing marker.");
    row(Replace(reference, "Value", "Value M1"), "Unsupported multiplexing marker.");
    // A word beginning with "m" must go on with a plain decimal number. 18446744073709551616 is
    // 2^64 and does not fit the 64-bit value.
    for (const char* marker : {"m", "m-1", "m+1", "m1M", "m18446744073709551616", "mx"})
    {
        row(Replace(reference, "Value", std::string("Value ") + marker),
            "Invalid or unsupported multiplexing marker.");
    }

    const char* const badDecimals[] = {
        "-1", "+1", "0junk", "0x10", "1.5", "4294967296", "999999999999999999999"};
    for (const char* text : badDecimals)
    {
        row(Replace(reference, "0|8", std::string(text) + "|8"),
            std::string("Invalid signal start bit: ") + text);
        row(Replace(reference, "0|8", std::string("0|") + text),
            std::string("Invalid signal length: ") + text);
    }
    // Two messages for a bad length: 65 is refused as a number with its text quoted, while 0 is a
    // readable number that breaks the range rule.
    row(Replace(reference, "0|8", "0|65"), "Invalid signal length: 65");
    row(Replace(reference, "0|8", "0|0"), "Signal length must be within 1..64 bits.");

    for (const char* field : {"factor", "offset", "minimum", "maximum"})
    {
        // None of these holds a blank, a comma or a bracket, so they pass the grammar and reach
        // the number check. 1e999 is too large for a double and 1e-999 too small, and neither may
        // turn silently into infinity or zero.
        for (const char* text :
             {"1junk", "nan", "NaN", "inf", "-inf", "1e999", "1e-999", "0x1p2", "1e", "1.2.3"})
        {
            row(SignalWith(field, text), std::string("Invalid signal ") + field + ": " + text);
        }
    }
    // The first bad field decides.
    row("SG_ Value : x|y@1+ (a,b) [c|d] \"\" ECU", "Invalid signal start bit: x");
    row("SG_ Value : 0|8@1+ (1,b) [c|d] \"\" ECU", "Invalid signal offset: b");
    // The surplus marker and the start bit x are both wrong; the name part is judged first.
    row("SG_ Value m1 M : x|8@1+ (1,0) [0|255] \"\" ECU", name);

    row(Replace(reference, "[0|255]", "[2|1]"), "Signal minimum exceeds maximum.");
    const std::string exceeds = "Signal exceeds the frame payload length.";
    row(Replace(reference, "0|8@1+", "64|1@1+"), exceeds);
    // The signal starts on the last bit of the 8-byte payload and its second bit would be bit 64.
    row(Replace(reference, "0|8@1+", "63|2@1+"), exceeds);
    // Big-endian from bit 56 continues at the top of byte 8, which the payload of bytes 0 to 7
    // does not have.
    row(Replace(reference, "0|8@1+", "56|2@0+"), exceeds);
    // In 32-bit arithmetic 4294967295 + 64 wraps round to 63, which looks as if it fitted 8 bytes.
    // The sum needs a wider type or a check in another order.
    row(Replace(reference, "0|8@1+", "4294967295|64@1+"), exceeds);
    row(Replace(reference, "0|8@1+", "4294967295|1@0+"), exceeds);
    // A frame of length 0 is valid but has no room for a signal.
    row(reference, exceeds, 0);
}

void ParserChecks::rejectedSignals()
{
    QFETCH(QByteArray, statement);
    QFETCH(int, dlc);
    QFETCH(QString, message);
    CheckStatementError("BO_ 1 Frame: " + std::to_string(dlc) + " ECU\n\n" +
                            statement.toStdString(),
                        3, message.toStdString());
}

void ParserChecks::physicalValueForms_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("+1.25") << QByteArray("+1.25") << 1.25;
    QTest::newRow("-0.5") << QByteArray("-0.5") << -0.5;
    QTest::newRow("-2.75") << QByteArray("-2.75") << -2.75;
    QTest::newRow("255.5") << QByteArray("255.5") << 255.5;
    QTest::newRow("+.5e+1") << QByteArray("+.5e+1") << 5.0;
    QTest::newRow("-2.5E-1") << QByteArray("-2.5E-1") << -0.25;
    QTest::newRow("-1.") << QByteArray("-1.") << -1.0;
    QTest::newRow("+2e2") << QByteArray("+2e2") << 200.0;
    // Zero digits stay zero whatever the exponent says, so 0e-999 and .0e+999 are accepted
    // although the same exponents with a nonzero digit are refused.
    QTest::newRow("0e-999") << QByteArray("0e-999") << 0.0;
    QTest::newRow("+0.") << QByteArray("+0.") << 0.0;
    QTest::newRow("-.0") << QByteArray("-.0") << -0.0;
    QTest::newRow(".0e+999") << QByteArray(".0e+999") << 0.0;
    QTest::newRow("largest") << QByteArray("1.7976931348623157e308")
                             << std::numeric_limits<double>::max();
    // The smallest normal double is still accepted. The subnormal 1e-320 among the rejected texts
    // is not, although a double could hold it with reduced precision.
    QTest::newRow("smallest normal")
        << QByteArray("2.2250738585072014e-308") << std::numeric_limits<double>::min();
    QTest::newRow("-1e308") << QByteArray("-1e308") << -1e308;
    QTest::newRow("+1e308") << QByteArray("+1e308") << 1e308;
    // NaN marks a text that must be rejected. It cannot clash with an accepted value, since "nan"
    // itself is refused.
    const double rejected = std::numeric_limits<double>::quiet_NaN();
    for (const char* text : {"1,5", "1.234,5", "1,234.5", "1junk", "nan", "NaN", "inf", "-inf",
                             "0x1p2", "1e", "1.2.3", "1e999", "1e-999", "1e-320", "-1e-320"})
    {
        QTest::newRow(text) << QByteArray(text) << rejected;
    }
}

namespace
{

// The offset read from text (the one number field that may hold a comma and has no
// order rule), or the message of its rejection.
QString OffsetOutcome(const QByteArray& text)
{
    DbcDatabase database;
    DbcParseContext context{.database = database, .lineNumber = 1};
    DbcFrameHandler().Handle("BO_ 1 Frame: 8 ECU", context);
    const QString error =
        HandlerError(DbcSignalHandler(), SignalWith("offset", text.toStdString()), context);
    if (!error.isEmpty())
    {
        return error;
    }
    const double offset = database.frames[0].signals[0].offset;
    // 17 significant digits tell any two doubles apart, and QString::number writes with the C
    // locale whatever locale is set. The suffix keeps the sign of zero: "-.0" gives "0 negative".
    return QString::number(offset, 'g', 17) + (std::signbit(offset) ? " negative" : "");
}

} // namespace

void ParserChecks::physicalValueForms()
{
    QFETCH(QByteArray, text);
    QFETCH(double, value);
    const std::string number = text.toStdString();
    // NaN differs even from itself, so the marker is found with std::isnan and not by comparison.
    if (std::isnan(value))
    {
        RETURN_IF_FAILED(
            CheckStatementError("BO_ 1 Frame: 8 ECU\n\n" + SignalWith("offset", number), 3,
                                "Invalid signal offset: " + number));
        // The maximum is tried as well because, like the offset, it may hold a comma under the
        // grammar. "1,5" thus reaches the number check in both fields instead of ending as a
        // malformed statement.
        CheckStatementError("BO_ 1 Frame: 8 ECU\n\n" + SignalWith("maximum", number), 3,
                            "Invalid signal maximum: " + number);
        return;
    }
    const SignalInfo signal = ParseOneSignal(SignalWith("offset", number));
    QCOMPARE(signal.offset, value);
    // Needed besides the comparison above, because -0.0 and 0.0 compare equal.
    QCOMPARE(std::signbit(signal.offset), std::signbit(value));
    QCOMPARE(ParseOneSignal(SignalWith("factor", number)).factor, value);
}

void ParserChecks::physicalValuesIgnoreLocale()
{
    std::locale german;
    try
    {
        // Constructing a locale by name throws std::runtime_error where the system lacks it; the
        // test is then skipped, as there is no comma-decimal locale to try.
        german = std::locale("de_DE.UTF-8");
    }
    catch (const std::runtime_error&)
    {
        QSKIP("The locale de_DE.UTF-8 is not installed (Debian: locales-all).");
    }
    // Outcomes in the classic locale first, then under the comma-decimal locale.
    std::vector<QByteArray> texts;
    for (const char* text : {"+1.25",
                             "-0.5",
                             "255.5",
                             "+.5e+1",
                             "-2.5E-1",
                             "-1.",
                             "+2e2",
                             "0e-999",
                             "-.0",
                             "1.7976931348623157e308",
                             "2.2250738585072014e-308",
                             "1,5",
                             "1.234,5",
                             "1junk",
                             "nan",
                             "inf",
                             "0x1p2",
                             "1e999",
                             "1e-999",
                             "1e-320",
                             "1.2.3",
                             "1234.5"})
    {
        texts.emplace_back(text);
    }
    // Taken before the locale changes, as the reference for the second run. Both runs cover
    // accepted and refused texts, so a number that changes from one group to the other shows up
    // too.
    std::vector<QString> classic;
    for (const QByteArray& text : texts)
    {
        classic.push_back(OffsetOutcome(text));
    }

    const std::locale previousGlobal = std::locale::global(german);
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string previousNumeric = previous != nullptr ? previous : "C";
    const bool numericSwitched = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    std::vector<QString> localized;
    for (const QByteArray& text : texts)
    {
        localized.push_back(OffsetOutcome(text));
    }
    // Both the C++ and the C decimal point are read while the German locale is in force. Checked
    // below, they prove that the second run really met a comma; otherwise equal outcomes would
    // show nothing.
    const char decimalPoint = std::use_facet<std::numpunct<char>>(std::locale()).decimal_point();
    const std::string cDecimalPoint = std::localeconv()->decimal_point;
    std::locale::global(previousGlobal);
    std::setlocale(LC_NUMERIC, previousNumeric.c_str());

    QVERIFY(numericSwitched);
    QCOMPARE(decimalPoint, ',');
    QCOMPARE(Q(cDecimalPoint), QStringLiteral(","));
    for (std::size_t i = 0; i < texts.size(); ++i)
    {
        QCOMPARE(localized[i], classic[i]);
    }
    // Equal outcomes could be equally wrong, so four of them are pinned. The indices follow the
    // list above: 0 is "+1.25", 8 is "-.0", 11 is "1,5" and 21 is "1234.5"; new texts belong at
    // its end.
    QCOMPARE(classic[0], QStringLiteral("1.25"));
    QCOMPARE(classic[8], QStringLiteral("0 negative"));
    QCOMPARE(classic[11], QStringLiteral("Invalid signal offset: 1,5"));
    QCOMPARE(classic[21], QStringLiteral("1234.5"));
}

// The handler accepts exactly what the SG_ expression matches and reads its groups.
void ParserChecks::signalGrammarMatchesExpression()
{
    // Groups in order: 1 name and marker, 2 start bit, 3 length, 4 byte order, 5 sign, 6 factor, 7
    // offset, 8 minimum, 9 maximum, 10 unit, 11 receivers. The checks below use these numbers, so
    // another pair of capturing parentheses would shift them.
    const std::regex syntax(
        "^SG_[ \\t]+([^:]+):[ \\t]*([^| \\t]+)[ \\t]*\\|[ \\t]*([^@ \\t]+)[ \\t]*@[ "
        "\\t]*([01])([+-])"
        "[ \\t]*\\([ \\t]*([^, \\t]+)[ \\t]*,[ \\t]*([^ )\\t]+)[ \\t]*\\)[ \\t]*\\[[ \\t]*([^| "
        "\\t]+)[ \\t]*\\|[ \\t]*([^\\] \\t]+)[ \\t]*\\][ \\t]*\"([^\"\\r\\n]*)\"[ \\t]+([^ "
        "\\t,]+(?:[ \\t]*,[ \\t]*[^ \\t,]+)*)[ \\t]*$");
    // All four match the expression before they are edited. The last has two blanks and no name:
    // the second blank fills group 1, so it passes the grammar and is refused later by the name
    // check.
    const std::string seeds[] = {
        kReferenceSignal,
        "SG_ Mode M : 7|8@0- (0.5,-1) [-2|3] \"km/h\" A,B , C",
        "SG_\t Value\t: 1 |2 @ 1+\t( 1e1 , 2 ) [ 0 | 9 ]\"u\"\tX ",
        "SG_  : 0|8@1+ (1,0) [0|255] \"\" ECU",
    };
    const std::string alphabet = " \t:|@01+-(),[]\"xM m9.\r\n";
    // The fixed seed makes each run test the same texts. The raw generator with % is used because
    // its sequence is set by the standard, while the results of the standard distributions differ
    // between libraries.
    std::mt19937 random(424242u);
    std::size_t matched = 0;
    std::size_t accepted = 0;
    for (int round = 0; round < 30000; ++round)
    {
        std::string text = seeds[random() % std::size(seeds)];
        const int edits = 1 + static_cast<int>(random() % 3);
        for (int e = 0; e < edits && !text.empty(); ++e)
        {
            // The position may equal the size, which lets an insertion append at the end. Erasing
            // and overwriting need an existing character and do nothing there.
            const std::size_t at = random() % (text.size() + 1);
            const char c = alphabet[random() % alphabet.size()];
            switch (random() % 3)
            {
            case 0:
                text.insert(at, 1, c);
                break;
            case 1:
                if (at < text.size())
                {
                    text.erase(at, 1);
                }
                break;
            default:
                if (at < text.size())
                {
                    text[at] = c;
                }
                break;
            }
        }
        std::smatch groups;
        const bool expected = std::regex_match(text, groups, syntax);
        DbcDatabase database;
        DbcParseContext context{.database = database, .lineNumber = 7};
        // The longest frame has room for 2040 bits, so an edited start bit or length less often
        // runs into the payload limit and more statements reach the field comparisons.
        DbcFrameHandler().Handle("BO_ 1 Frame: 255 ECU", context);
        std::string outcome;
        try
        {
            DbcSignalHandler().Handle(text, context);
        }
        catch (const std::runtime_error& error)
        {
            outcome = error.what();
        }
        const bool malformed = outcome == "Malformed or unsupported SG_ signal definition.";
        // Equal flags mean disagreement: both true is a match that the handler calls malformed,
        // and both false is a mismatch that the handler let through its grammar. A fitting text
        // refused for a later reason, such as a bad number, counts as agreement.
        if (expected == malformed)
        {
            QFAIL(qPrintable("grammar disagrees on: " + Q(text)));
        }
        if (!expected)
        {
            continue;
        }
        ++matched;
        // The text fits the grammar but a later rule refused it, so there is no signal to compare.
        if (!outcome.empty())
        {
            continue;
        }
        ++accepted;
        const SignalInfo& signal = database.frames[0].signals[0];
        QCOMPARE(Q(signal.unit), Q(groups[10].str()));
        // Group 1 also holds blanks and perhaps a marker, so the stored name is only looked for
        // inside it.
        QVERIFY(groups[1].str().find(signal.name) != std::string::npos);
        QCOMPARE(std::uint64_t{signal.startBit}, std::stoull(groups[2].str()));
        QCOMPARE(signal.isLittleEndian, groups[4].str() == "1");
        QCOMPARE(signal.isSigned, groups[5].str() == "-");
        std::string receivers;
        for (const std::string& receiver : signal.receivers)
        {
            receivers += receiver;
        }
        // The handler splits and trims the list while the expression keeps it whole; without
        // commas and blanks both must spell the same characters in the same order.
        QCOMPARE(Q(WithoutBlanks(receivers)), Q(WithoutBlanks(groups[11].str())));
        // The line number set in the context above must be recorded for the new signal.
        QCOMPARE(context.signalLines.back().back(), std::size_t{7});
    }
    // Keeps the test from becoming hollow: if changes to the seeds or the alphabet left few
    // matching or accepted texts, the loop would pass without comparing much.
    QVERIFY(matched > 1000);
    QVERIFY(accepted > 500);
}

void ParserChecks::signalBeforeFrame()
{
    const DbcParser parser;
    DbcFiles files;
    // A good file with a frame goes first on the same parser, so a current frame carried over
    // would wrongly give the signal of the next file a home.
    QCOMPARE(parser.ParseFile(files.Write(Lines({"BO_ 1 Frame: 8 ECU", kReferenceSignal})))
                 .frames.size(),
             std::size_t{1});
    const std::string path = files.Write("SG_ Speed : invalid");
    CheckFailure(parser.ParseFileWithDiagnostics(path), parser, path,
                 DbcDiagnosticCode::InvalidStatement, 1,
                 "Signal found before any frame definition.");
}

void ParserChecks::duplicateSignalNames_data()
{
    QTest::addColumn<QByteArray>("fifthLine");
    QTest::newRow("indented") << QByteArray("  SG_\tState : 16|8@1+ (2,1) [0|511] \"V\" ECU");
    // The marker is not part of the identity: a branch may not reuse the name of an unconditional
    // signal. The missing selector is not reported, since multiplexing is judged only after the
    // whole file.
    QTest::newRow("as branch") << QByteArray("SG_ State m1 : 16|8@1+ (1,0) [0|255] \"\" ECU");
}

void ParserChecks::duplicateSignalNames()
{
    QFETCH(QByteArray, fifthLine);
    DbcFiles files;
    const std::string path = files.Write(
        Lines({"BO_ 1 Frame: 8 ECU", "SG_ State : 0|8@1+ (1,0) [0|255] \"\" ECU",
               "SG_ Other : 8|8@1+ (1,0) [0|255] \"\" ECU", "", fifthLine.toStdString()}));
    QCOMPARE(ParseFileError(DbcParser(), path),
             Q(path + ":5: Duplicate signal name 'State' in frame 'Frame'."));
    // The same name in another frame is a different signal.
    const DbcDatabase database = ParseClean(
        Lines({"BO_ 1 Frame: 8 ECU", kReferenceSignal, "BO_ 2 Other: 8 ECU", kReferenceSignal}));
    QCOMPARE(database.frames[1].signals.size(), std::size_t{1});
}

// Drives the dispatcher directly, since a failed file parse returns an empty model and would hide
// what a refused statement left behind. Each refusal must keep the frames, the signals, the
// current frame and the recorded lines as they were.
void ParserChecks::rejectedStatementsLeaveContextUnchanged()
{
    DbcDatabase database;
    DbcParseContext context{.database = database, .lineNumber = 1};
    const DbcStatementDispatcher dispatcher;
    QVERIFY(dispatcher.Dispatch("BO_ 1 Frame: 1 ECU", context));
    context.lineNumber = 2;
    QVERIFY(dispatcher.Dispatch(kReferenceSignal, context));
    FrameInfo* const current = context.currentFrame;
    QCOMPARE(current, &database.frames.back());

    // Each statement fails at another point: a known identifier, a surplus field after an
    // otherwise valid new frame, a known signal name, a layout beyond the one-byte payload that
    // also reuses the name, and a bad marker.
    for (const std::string& statement :
         {std::string("BO_ 1 Again: 1 ECU"), std::string("BO_ 2 Frame: 1 ECU extra"),
          std::string(kReferenceSignal), Replace(kReferenceSignal, "0|8", "8|8"),
          Replace(kReferenceSignal, "Value", "Other m1M")})
    {
        context.lineNumber = 3;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, dispatcher.Dispatch(statement, context));
        QCOMPARE(database.frames.size(), std::size_t{1});
        QCOMPARE(database.frames[0].signals.size(), std::size_t{1});
        QCOMPARE(context.currentFrame, current);
        // signalLines has one list per frame with one line per signal. The 2 is the line of the
        // accepted signal; a 3 would come from a refused statement.
        QCOMPARE(context.signalLines, (std::vector<std::vector<std::size_t>>{{2}}));
    }

    context.lineNumber = 4;
    QVERIFY(dispatcher.Dispatch("BO_ 2 Second: 8 ECU", context));
    QCOMPARE(context.currentFrame, &database.frames.back());
    context.lineNumber = 5;
    QVERIFY(dispatcher.Dispatch(kReferenceSignal, context));
    QCOMPARE(context.signalLines, (std::vector<std::vector<std::size_t>>{{2}, {5}}));
}

// ---------------------------------------------------------------------------
// Multiplexing validation
// ---------------------------------------------------------------------------

namespace
{

const char* const kOneBitSelector = "SG_ Mode M : 0|1@1+ (1,0) [0|1] \"\" ECU";

// Builds a signal where only the name, the marker and the layout matter. The range [0|1] is the
// same for eight-bit layouts too, since it is not compared with what the raw bits can hold.
std::string Signal(const std::string& nameAndMarker, const std::string& layout)
{
    return "SG_ " + nameAndMarker + " : " + layout + " (1,0) [0|1] \"\" ECU";
}

} // namespace

void ParserChecks::multiplexingViolations_data()
{
    QTest::addColumn<QByteArray>("signalLines");
    QTest::addColumn<QByteArray>("frames");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("message");
    const QString noSelector = QStringLiteral("Multiplexed branch has no selector.");
    const QString selectors =
        QStringLiteral("Multiplexing requires one unsigned selector per frame.");
    const QString range = QStringLiteral("Branch value exceeds selector raw range.");
    const QString overlap = QString::fromUtf8(kOverlap);
    const auto row = [](const char* name, std::initializer_list<std::string> lines, int line,
                        const QString& message, const std::string& frame = "BO_ 1 Frame: 3 ECU")
    {
        QTest::newRow(name) << QByteArray::fromStdString(Lines(lines))
                            << QByteArray::fromStdString(frame) << line << message;
    };
    row("lone branch", {Signal("A m1", "8|8@1+")}, 3, noSelector);
    row("second selector", {kOneBitSelector, "", Signal("Other M", "16|1@1+")}, 5, selectors);
    row("signed selector", {"SG_ Mode M : 0|1@1- (1,0) [-1|0] \"\" ECU"}, 3, selectors);
    // The selector comes after the branch, so the range can be judged only at the end; the error
    // still names the line of the branch.
    row("branch before small selector", {Signal("A m2", "8|8@1+"), kOneBitSelector}, 3, range);
    row("branches of one value",
        {kOneBitSelector, Signal("A m1", "8|8@1+"), Signal("B m1", "15|8@0+")}, 5, overlap);
    // The branch covers bit 0, which the selector needs in order to be read at all, so even a
    // matching branch value does not excuse the overlap.
    row("branch on selector bit", {kOneBitSelector, Signal("A m1", "0|1@1+")}, 4, overlap);
    // An unconditional signal is present for every selector value, so it also collides with a
    // branch that applies for value 1 alone.
    row("unconditional over branch",
        {kOneBitSelector, Signal("A m1", "8|8@1+"), Signal("Always", "8|8@1+")}, 5, overlap);
    row("plain overlap", {Signal("A", "8|8@1+"), Signal("B", "15|8@0+")}, 4, overlap);
    // Big-endian 0|2 takes bit 0 of byte 0 and then goes on at bit 15, the top of byte 1. That one
    // bit is shared with B, although the start bits lie far apart.
    row("one shared motorola bit", {Signal("A", "0|2@0+"), Signal("B", "15|1@1+")}, 4, overlap);
    row("one-bit selector, value 2", {kOneBitSelector, Signal("A m2", "8|8@1+")}, 4, range);
    // The limit comes from the raw bits: eight bits end at 255, so 256 is too large. Scaled with
    // factor 10 and offset 3 the selector would reach 2553, which must not be used.
    row("8-bit selector, value 256",
        {"SG_ Mode M : 0|8@1+ (10,3) [0|255] \"\" ECU", Signal("TooLarge m256", "8|8@1+")}, 4,
        range);
    // 63 bits reach 2^63 - 1, and the branch value is 2^63. A limit held in a signed 64-bit type
    // could not tell these apart; the nine-byte frame leaves byte 8 for the branch.
    row("63-bit selector, value 2^63",
        {Signal("Mode M", "0|63@1+"), Signal("A m9223372036854775808", "64|8@1+")}, 4, range,
        "BO_ 1 Frame: 9 ECU");
    row("selector scan first",
        {Signal("A", "8|8@1+"), Signal("B", "8|8@1+"), kOneBitSelector,
         Signal("Second M", "20|1@1+")},
        6, selectors);
    row("signed selector after branch",
        {Signal("A m1", "8|8@1+"), "SG_ Mode M : 0|1@1- (1,0) [-1|0] \"\" ECU"}, 4, selectors);
    // The branch value 2 is out of range and its bit is also the selector's; the range is judged
    // first.
    row("range before overlap", {kOneBitSelector, Signal("A m2", "0|1@1+")}, 4, range);
    row("first frame decides",
        {Signal("A", "8|8@1+"), "BO_ 2 Other: 3 ECU", Signal("B m1", "0|8@1+"),
         Signal("C", "0|8@1+"), "BO_ 3 Last: 1 ECU", Signal("D M", "0|8@1-")},
        5, noSelector);
}

void ParserChecks::multiplexingViolations()
{
    QFETCH(QByteArray, signalLines);
    QFETCH(QByteArray, frames);
    QFETCH(int, line);
    QFETCH(QString, message);
    DbcFiles files;
    const std::string path = files.Write(frames.toStdString() + "\n\n" + signalLines.toStdString());
    const DbcParser parser;
    CheckFailure(parser.ParseFileWithDiagnostics(path), parser, path,
                 DbcDiagnosticCode::InvalidMultiplexing, static_cast<std::size_t>(line),
                 message.toStdString());
}

void ParserChecks::acceptedMultiplexing_data()
{
    QTest::addColumn<QByteArray>("text");
    // First and Second fill the same byte, bits 8 to 15, one little-endian and one big-endian.
    // That is allowed because they belong to values 1 and 2, which the selector cannot hold at
    // once. The selector follows all of its branches.
    QTest::newRow("selector after its branches") << QByteArray::fromStdString(
        Lines({"BO_ 1 Frame: 3 ECU", "SG_ First m1 : 8|8@1- (2,0) [-128|127] \"V\" ECU",
               "SG_ Second m2 : 15|8@0+ (1,0) [0|255] \"\" ECU",
               "SG_ Common : 16|8@1+ (1,0) [0|255] \"\" ECU",
               "SG_ Mode M : 0|8@1+ (10,3) [0|255] \"\" ECU"}));
    // A 64-bit selector accepts every 64-bit branch value. Its limit needs care, since shifting a
    // 64-bit one by 64 is undefined in C++.
    QTest::newRow("64-bit motorola selector") << QByteArray::fromStdString(Lines(
        {"BO_ 1 Frame: 9 ECU", "SG_ Branch m18446744073709551615 : 64|8@1+ (1,0) [0|255] \"\" ECU",
         "SG_ Mode M : 7|64@0+ (0,5) [0|1] \"\" ECU"}));
    QTest::newRow("no signals") << QByteArray("BO_ 1 Frame: 3 ECU");
    // A fills bits 0 to 7, B bits 8 to 15, and C runs big-endian from 23 down to 16: neighbours
    // without a shared bit.
    QTest::newRow("adjoining signals")
        << QByteArray::fromStdString(Lines({"BO_ 1 Frame: 3 ECU", Signal("A", "0|8@1+"),
                                            Signal("B", "8|8@1+"), Signal("C", "23|8@0+")}));
    QTest::newRow("lone selector") << QByteArray::fromStdString(
        Lines({"BO_ 1 Frame: 3 ECU", kOneBitSelector, Signal("A", "8|8@1+")}));
    QTest::newRow("one-bit selector, value 1")
        << QByteArray::fromStdString(Lines({"BO_ 1 Frame: 3 ECU", kOneBitSelector,
                                            Signal("A m1", "8|8@1+"), Signal("B m0", "8|8@1+")}));
    QTest::newRow("8-bit selector, value 255") << QByteArray::fromStdString(
        Lines({"BO_ 1 Frame: 3 ECU", "SG_ Mode M : 0|8@1+ (10,3) [0|255] \"\" ECU",
               Signal("A m255", "8|8@1+")}));
    // 9223372036854775807 is 2^63 - 1, the largest value of 63 bits, and so the counterpart of the
    // refused 2^63.
    QTest::newRow("63-bit selector, value 2^63-1")
        << QByteArray::fromStdString(Lines({"BO_ 1 Frame: 9 ECU", Signal("Mode M", "0|63@1+"),
                                            Signal("A m9223372036854775807", "64|8@1+")}));
    QTest::newRow("64-bit selector, any value") << QByteArray::fromStdString(
        Lines({"BO_ 1 Frame: 9 ECU", Signal("Mode M", "0|64@1+"),
               Signal("A m18446744073709551615", "64|8@1+"), Signal("B m0", "64|8@1+")}));
    QTest::newRow("frames judged apart")
        << QByteArray::fromStdString(Lines({"BO_ 1 Frame: 1 ECU", Signal("A", "0|8@1+"),
                                            "BO_ 2 Other: 1 ECU", Signal("A", "0|8@1+")}));
}

void ParserChecks::acceptedMultiplexing()
{
    QFETCH(QByteArray, text);
    const DbcDatabase database = ParseClean(text.toStdString());
    QVERIFY(!database.frames.empty());
    // The two tags are compared as text, so renaming a row above would silently skip its extra
    // checks. The indices are places in the file: signal 3 is the selector written last, as the
    // model keeps the order of the statements.
    if (QByteArray(QTest::currentDataTag()) == "selector after its branches")
    {
        const std::vector<SignalInfo>& signals = database.frames[0].signals;
        QCOMPARE(static_cast<int>(signals[3].multiplexing.role),
                 static_cast<int>(MultiplexRole::Selector));
        QVERIFY(signals[0].isSigned);
        QCOMPARE(signals[1].multiplexing.value, std::uint64_t{2});
    }
    if (QByteArray(QTest::currentDataTag()) == "64-bit motorola selector")
    {
        QCOMPARE(database.frames[0].signals[0].multiplexing.value, UINT64_MAX);
    }
}

// A context made from the model alone has no signal lines: violations name line 0.
void ParserChecks::validateMultiplexingWithoutSignalLines()
{
    DbcDatabase database;
    FrameInfo frame;
    frame.name = "Frame";
    frame.dlc = 2;
    SignalInfo first;
    first.name = "First";
    first.length = 8;
    // A copy with the same start bit and length, so the two signals share all of their eight bits
    // once both are in the frame.
    SignalInfo second = first;
    second.name = "Second";
    frame.signals = {first};
    database.frames.push_back(frame);
    const DbcParseContext context = ContextOf(database);
    // One signal alone has nothing to collide with, and an exception here would fail the test.
    context.ValidateMultiplexing("model.dbc");

    // The same context is used again after the model has changed, so the validation has to look at
    // the database itself and not at a snapshot.
    database.frames[0].signals.push_back(second);
    try
    {
        context.ValidateMultiplexing("model.dbc");
        QFAIL("the overlap was not reported");
    }
    catch (const DbcDiagnosticError& error)
    {
        QCOMPARE(error.diagnostic.lineNumber, std::size_t{0});
        QCOMPARE(Q(error.diagnostic.message), QString::fromUtf8(kOverlap));
        QCOMPARE(Q(error.what()), Q(std::string("model.dbc:0: ") + kOverlap));
    }

    // The validation also covers the selector rule: the second signal now breaks it by being a
    // signed selector.
    database.frames[0].signals[1].multiplexing.role = MultiplexRole::Selector;
    database.frames[0].signals[1].isSigned = true;
    QVERIFY_THROWS_EXCEPTION(DbcDiagnosticError, context.ValidateMultiplexing("model.dbc"));
}

// ---------------------------------------------------------------------------
// Bad input
// ---------------------------------------------------------------------------

void ParserChecks::megabyteLines_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("messageStart");
    const std::string mega(1u << 20, 'x');
    const std::string digits(1u << 20, '7');
    // Half a million pairs make a megabyte of mixed blanks, which a scanner that steps back would
    // try to divide in many ways.
    std::string blanks;
    for (std::size_t i = 0; i < (1u << 19); ++i)
    {
        blanks += " \t";
    }
    const std::string frame = "BO_ 1 Frame: 8 ECU\n";
    const auto row = [](const char* name, const std::string& text, const char* start)
    {
        QTest::newRow(name) << QByteArray::fromStdString(text) << QString::fromUtf8(start);
    };
    // The whole line is one unknown keyword, so this row ends in a warning and not in an error.
    row("unknown word", mega, "Unsupported statement");
    row("frame name", "BO_ 1 " + mega + " " + mega + ": 8 ECU", "Missing or invalid frame name.");
    row("frame identifier", "BO_ " + digits + " Frame: 8 ECU", "Invalid CAN ID: 777");
    row("unterminated unit", frame + "SG_ Value : 0|8@1+ (1,0) [0|255] \"" + mega,
        "Malformed or unsupported SG_ signal definition.");
    // Three long runs of blanks stand before a statement that breaks off after the layout. The
    // mismatch is found only at the very end, which is the worst case for a matcher that then
    // tries other splits of the blanks.
    row("signal blanks", frame + "SG_" + blanks + "Value" + blanks + ":" + blanks + "0|8@1+",
        "Malformed or unsupported SG_ signal definition.");
    row("factor digits", frame + "SG_ Value : 0|8@1+ (" + digits + ",0) [0|255] \"\" ECU",
        "Invalid signal factor: 777");
    std::string receivers;
    for (std::size_t i = 0; i < (1u << 19); ++i)
    {
        receivers += "a,";
    }
    // The list ends in two commas, so after half a million valid receivers the last one is empty
    // and the whole statement is malformed.
    row("receiver list", frame + "SG_ Value : 0|8@1+ (1,0) [0|255] \"\" " + receivers + ",",
        "Malformed or unsupported SG_ signal definition.");
    row("marker", frame + "SG_ Value m" + digits + " : 0|8@1+ (1,0) [0|255] \"\" ECU",
        "Invalid or unsupported multiplexing marker.");
}

void ParserChecks::megabyteLines()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, messageStart);
    DbcFiles files;
    const std::string path = files.Write(text.toStdString());
    QElapsedTimer timer;
    timer.start();
    const DbcParseResult result = DbcParser().ParseFileWithDiagnostics(path);
    // The bound is generous for work that grows with the length of the line. Quadratic work on
    // 2^20 characters is about 10^12 steps and would exceed it.
    QVERIFY(timer.elapsed() < 20000);
    QVERIFY(!result.diagnostics.empty());
    // Only the start is compared, because several of these messages quote the input and are then a
    // megabyte long themselves.
    QVERIFY(Q(result.diagnostics.back().message).startsWith(messageStart));
}

void ParserChecks::randomInput()
{
    std::mt19937 random(20240611u);
    std::string bytes(1u << 20, '\0');
    for (char& byte : bytes)
    {
        byte = static_cast<char>(random() & 0xFFu);
    }
    // The line end is listed three times to raise its share; with fewer line ends the tokens would
    // form long lines that are refused as a whole. Random bytes seldom form a keyword, so this
    // second text is the one that reaches the statement handlers.
    const char* const words[] = {"BO_",    "SG_", "NS_", "CM_", "VAL_", "1",          "2048",
                                 "Frame:", ":",   "|",   "@1+", "@0-",  "(1,0)",      "[0|1]",
                                 "\"\"",   "\"",  "ECU", "M",   "m1",   ",",          "0|8",
                                 "\t",     "\r",  "\n",  "\n",  "\n",   "SG_MUL_VAL_"};
    std::string tokens;
    while (tokens.size() < (1u << 20))
    {
        tokens += words[random() % std::size(words)];
        tokens += ' ';
    }
    DbcFiles files;
    for (const std::string* text : {&bytes, &tokens})
    {
        const std::string path = files.Write(*text);
        QElapsedTimer timer;
        timer.start();
        const DbcParseResult result = DbcParser().ParseFileWithDiagnostics(path);
        QVERIFY(timer.elapsed() < 20000);
        QVERIFY(!result.diagnostics.empty());
        // Warnings may come in any number, but an error can only be the last diagnostic, because
        // it ends the parse. Writing i + 1 < size() avoids the wrap of size() - 1 on an empty
        // list.
        for (std::size_t i = 0; i + 1 < result.diagnostics.size(); ++i)
        {
            QCOMPARE(static_cast<int>(result.diagnostics[i].severity),
                     static_cast<int>(DbcDiagnosticSeverity::Warning));
        }
        // Either the parse has no error or the model is empty: a half-filled database never
        // accompanies an error.
        QVERIFY(!result.HasErrors() || IsEmptyModel(result.database));
    }
}
