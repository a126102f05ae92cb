/*
 * Gives tests their input files and turns results into text they can compare. DbcFiles and the
 * fixture functions supply paths and contents; CheckFailure compares a failed parse result with
 * what is expected and then has ParseFile read the same path, so both ways of reporting are held
 * to one message. The Describe functions build on StatusName, RawText and Number to put a decoded
 * signal on one line, so a failed comparison shows readable values.
 */
#include "check_support.h"

#include <QFile>
#include <QTest>

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <variant>

DbcFiles::DbcFiles() : m_dir(std::make_unique<QTemporaryDir>())
{
    if (!m_dir->isValid())
    {
        throw std::runtime_error("cannot create a temporary folder");
    }
}

std::string DbcFiles::Write(const std::string& contents, const std::string& fileName)
{
    // A fresh name per call keeps earlier paths valid for comparison.
    const std::string name = std::to_string(++m_count) + "_" + fileName;
    const std::string path = Path(name);
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(contents.data(), static_cast<qint64>(contents.size())) !=
            static_cast<qint64>(contents.size()))
    {
        throw std::runtime_error("cannot write " + path);
    }
    // The file is closed and flushed as this returns, so the caller can read it at once.
    return path;
}

// Only joins the name to the folder without looking for the file, so it also serves for a path
// where nothing exists.
std::string DbcFiles::Path(const std::string& fileName) const
{
    return m_dir->filePath(QString::fromStdString(fileName)).toStdString();
}

std::string FixturePath(const std::string& fileName)
{
    return std::string(DBC_FIXTURE_DIR) + "/" + fileName;
}

std::string ReadFixture(const std::string& fileName)
{
    QFile file(QString::fromStdString(FixturePath(fileName)));
    if (!file.open(QIODevice::ReadOnly))
    {
        throw std::runtime_error("cannot read fixture " + fileName);
    }
    return file.readAll().toStdString();
}

std::vector<std::uint8_t> Bytes(const QByteArray& hex)
{
    // fromHex skips characters that are not hexadecimal digits, so "0A FF" gives 10 and 255.
    const QByteArray bytes = QByteArray::fromHex(hex);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

RawCanFrame Raw(std::uint32_t canId, bool isExtended, const QByteArray& hex)
{
    return RawCanFrame{canId, isExtended, Bytes(hex)};
}

std::string Lines(std::initializer_list<std::string> lines)
{
    std::string text;
    bool first = true;
    for (const std::string& line : lines)
    {
        // The flag, unlike a test for empty text, keeps an empty first line: "" and "a" give a
        // line feed, then "a".
        if (!first)
        {
            text += '\n';
        }
        first = false;
        text += line;
    }
    return text;
}

bool IsEmptyModel(const DbcDatabase& database)
{
    return database.frames.empty() && database.attributeDefinitions.empty() &&
           database.attributeAssignments.empty() && database.attributes.empty();
}

QString ParseFileError(const DbcParser& parser, const std::string& path)
{
    try
    {
        parser.ParseFile(path);
    }
    catch (const std::runtime_error& error)
    {
        return QString::fromStdString(error.what());
    }
    return QStringLiteral("<no exception>");
}

void CheckDiagnostic(const DbcDiagnostic& diagnostic, DbcDiagnosticSeverity severity,
                     DbcDiagnosticCode code, const std::string& path, std::size_t line,
                     const std::string& message)
{
    // Enums go in as int and texts as QString, types QCOMPARE can print when they differ.
    QCOMPARE(static_cast<int>(diagnostic.severity), static_cast<int>(severity));
    QCOMPARE(static_cast<int>(diagnostic.code), static_cast<int>(code));
    QCOMPARE(Q(diagnostic.filePath), Q(path));
    QCOMPARE(diagnostic.lineNumber, line);
    QCOMPARE(Q(diagnostic.message), Q(message));
}

void CheckFailure(const DbcParseResult& result, const DbcParser& parser, const std::string& path,
                  DbcDiagnosticCode code, std::size_t line, const std::string& message,
                  std::size_t expectedCount)
{
    QVERIFY(result.HasErrors());
    QVERIFY(IsEmptyModel(result.database));
    // expectedCount must be at least 1: this comparison is what makes back() below valid.
    QCOMPARE(result.diagnostics.size(), expectedCount);
    RETURN_IF_FAILED(CheckDiagnostic(result.diagnostics.back(), DbcDiagnosticSeverity::Error, code,
                                     path, line, message));
    const std::string located =
        line == 0 ? message : path + ":" + std::to_string(line) + ": " + message;
    QCOMPARE(ParseFileError(parser, path), Q(located));
}

QString StatusName(SignalDecodeStatus status)
{
    // There is no default, so a compiler can warn about a status left out; "?" remains for values
    // outside the named ones.
    switch (status)
    {
    case SignalDecodeStatus::InvalidDefinition:
        return "InvalidDefinition";
    case SignalDecodeStatus::InsufficientPayload:
        return "InsufficientPayload";
    case SignalDecodeStatus::SelectorUnavailable:
        return "SelectorUnavailable";
    case SignalDecodeStatus::Inactive:
        return "Inactive";
    case SignalDecodeStatus::Valid:
        return "Valid";
    case SignalDecodeStatus::PhysicalConversionFailed:
        return "PhysicalConversionFailed";
    }
    return "?";
}

QString StatusName(FrameDecodeStatus status)
{
    switch (status)
    {
    case FrameDecodeStatus::UnknownFrame:
        return "UnknownFrame";
    case FrameDecodeStatus::InsufficientPayload:
        return "InsufficientPayload";
    case FrameDecodeStatus::SignalErrors:
        return "SignalErrors";
    case FrameDecodeStatus::Valid:
        return "Valid";
    case FrameDecodeStatus::AmbiguousFrame:
        return "AmbiguousFrame";
    }
    return "?";
}

// The prefix shows which alternative is held, so 5 reads "s5" when signed and "u5" when unsigned.
QString RawText(const RawSignalValue& value)
{
    if (const auto* number = std::get_if<std::int64_t>(&value))
    {
        return "s" + QString::number(*number);
    }
    return "u" + QString::number(std::get<std::uint64_t>(value));
}

// Integral values in full digits, others shortest-exact.
QString Number(double value)
{
    // Infinity equals its own trunc, so isfinite is needed to keep it out of the fixed format.
    if (std::isfinite(value) && value == std::trunc(value))
    {
        return QString::number(value, 'f', 0);
    }
    return QString::number(value, 'g', 17);
}

// "Name Status", followed by the raw and physical value when the status carries them.
QString Describe(const DecodedSignalValue& value)
{
    QString text = QString::fromStdString(value.key.name) + " " + StatusName(value.status);
    // Other statuses leave the numbers out, so a test does not depend on them. A Valid signal
    // Speed with unsigned raw value 100 and physical value 50 reads "Speed Valid u100 50".
    if (value.status == SignalDecodeStatus::Valid ||
        value.status == SignalDecodeStatus::PhysicalConversionFailed)
    {
        text += " " + RawText(value.rawValue) + " " + Number(value.physicalValue);
    }
    return text;
}

// Holds the signals only, in their order; the frame's own status has to be checked apart.
QStringList Describe(const DecodedFrameValue& frame)
{
    QStringList texts;
    for (const DecodedSignalValue& value : frame.signals)
    {
        texts << Describe(value);
    }
    return texts;
}
