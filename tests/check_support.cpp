#include "check_support.h"

#include <QFile>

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
