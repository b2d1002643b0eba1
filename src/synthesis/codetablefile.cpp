#include "synthesis/codetablefile.h"

#include <QDir>
#include <QFileInfo>

namespace ork {

QStringList codeTableFolders(const QString& programFolder)
{
    const QDir program(programFolder);
    return {program.path(),
            QDir::cleanPath(program.filePath(QStringLiteral("../share/ork7350-bench")))};
}

QString findCodeTable(const QString& programFolder)
{
    for (const QString& folder : codeTableFolders(programFolder)) {
        const QString path = QDir(folder).filePath(codeTableFileName);
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

CodeTableFile::CodeTableFile(const QString& path) : file_(path)
{
    if (!QFileInfo(path).isFile() || !file_.open(QIODevice::ReadOnly))
        return;
    // One read for the whole table instead of a seek and a read per
    // character. A file that can't be read is no table: zeros from it would
    // go out as text.
    contents_ = file_.read(codeTableFileSize);
    if (file_.error() != QFileDevice::NoError) {
        file_.close();
        contents_.clear();
    }
}

std::array<quint8, 2> CodeTableFile::bytesAt(qint64 offset)
{
    return CodeTableBytes(contents_).bytesAt(offset);
}

std::optional<QByteArray> encodeWithCodeTable(const QString& codeTablePath, QStringView crLfText,
                                              TextEncoding encoding, int maxTextBytes)
{
    if (!usesCodeTable(encoding))
        return encodeText(crLfText, encoding, maxTextBytes, nullptr);
    CodeTableFile table(codeTablePath);
    if (!table.isOpen())
        return std::nullopt;
    return encodeText(crLfText, encoding, maxTextBytes, &table);
}

} // namespace ork
