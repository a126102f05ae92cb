#include "check_support.h"

#include <QFile>
#include <QTest>

#include <stdexcept>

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
    return path;
}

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

void CheckFailure(const DbcParseResult& result, const DbcParser& parser, const std::string& path,
                  DbcDiagnosticCode code, std::size_t line, const std::string& message,
                  std::size_t expectedCount)
{
    QVERIFY(result.HasErrors());
    QVERIFY(IsEmptyModel(result.database));
    QCOMPARE(result.diagnostics.size(), expectedCount);
    const DbcDiagnostic& last = result.diagnostics.back();
    QCOMPARE(static_cast<int>(last.severity), static_cast<int>(DbcDiagnosticSeverity::Error));
    QCOMPARE(static_cast<int>(last.code), static_cast<int>(code));
    QCOMPARE(Q(last.filePath), Q(path));
    QCOMPARE(last.lineNumber, line);
    QCOMPARE(Q(last.message), Q(message));
    const std::string located =
        line == 0 ? message : path + ":" + std::to_string(line) + ": " + message;
    QCOMPARE(ParseFileError(parser, path), Q(located));
}
