#pragma once

#include "dbc_decoder.h"
#include "dbc_parser.h"
#include "dbc_statement_handler.h"
#include "decode_database.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// Qt Test's macros return only from the function they stand in, so a check that fails in a
// helper would let its test go on into what the helper found missing. Runs a helper call
// and then returns from the caller too once the current test has failed.
#define RETURN_IF_FAILED(...)                                                                      \
    do                                                                                             \
    {                                                                                              \
        __VA_ARGS__;                                                                               \
        if (QTest::currentTestFailed())                                                            \
        {                                                                                          \
            return;                                                                                \
        }                                                                                          \
    } while (false)

// Writes DBC text to files in one temporary folder that lives as long as the object.
class DbcFiles
{
public:
    DbcFiles();

    // Writes the bytes unchanged (no line-end conversion) and returns the path.
    std::string Write(const std::string& contents, const std::string& fileName = "input.dbc");

    std::string Path(const std::string& fileName) const;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    int m_count = 0;
};

// Path of a fixture file under tests/fixtures, and its bytes.
std::string FixturePath(const std::string& fileName);
std::string ReadFixture(const std::string& fileName);

// Decode frames as one data-row value.
struct FrameList : std::vector<DecodeFrame>
{
    using std::vector<DecodeFrame>::vector;
};

Q_DECLARE_METATYPE(FrameList)

inline QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// A parse context over a model alone, as a host could build it.
inline DbcParseContext ContextOf(DbcDatabase& database)
{
    return DbcParseContext{.database = database};
}

// The message of the std::invalid_argument the action throws, or "<accepted>".
template <typename Action> QString RejectionOf(Action action)
{
    try
    {
        action();
    }
    catch (const std::invalid_argument& error)
    {
        return QString::fromStdString(error.what());
    }
    return QStringLiteral("<accepted>");
}

// Payload bytes written as hexadecimal text, e.g. "0A FF".
std::vector<std::uint8_t> Bytes(const QByteArray& hex);
RawCanFrame Raw(std::uint32_t canId, bool isExtended, const QByteArray& hex);

// The lines joined by line feeds, without one after the last.
std::string Lines(std::initializer_list<std::string> lines);

// A model without frames, attribute definitions, assignments or database attributes.
bool IsEmptyModel(const DbcDatabase& database);

// The text ParseFile throws, or a marker when it returns.
QString ParseFileError(const DbcParser& parser, const std::string& path);

// Every field of one diagnostic.
void CheckDiagnostic(const DbcDiagnostic& diagnostic, DbcDiagnosticSeverity severity,
                     DbcDiagnosticCode code, const std::string& path, std::size_t line,
                     const std::string& message);

// One Error diagnostic as the last of expectedCount, an empty model and the located text
// of ParseFile.
void CheckFailure(const DbcParseResult& result, const DbcParser& parser, const std::string& path,
                  DbcDiagnosticCode code, std::size_t line, const std::string& message,
                  std::size_t expectedCount = 1);

// Texts of decoded values shared by the check groups: a signal reads
// "Name Status", followed by "u<raw>" or "s<raw>" and the physical value when it has them.
QString StatusName(SignalDecodeStatus status);
QString StatusName(FrameDecodeStatus status);
QString RawText(const RawSignalValue& value);
QString Number(double value);
QString Describe(const DecodedSignalValue& value);
QStringList Describe(const DecodedFrameValue& frame);
