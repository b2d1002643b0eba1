#include "synthesis/codetablefile.h"

#include "files/checkedfile.h"

#include <QDir>
#include <QFile>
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

QString codeTableReport(const QString& programFolder)
{
    const QString table = findCodeTable(programFolder);
    if (table.isEmpty()) {
        QStringList folders = codeTableFolders(programFolder);
        for (QString& folder : folders)
            folder = QDir::toNativeSeparators(folder);
        return QStringLiteral("code table: %1 not found in %2 (Big5 and Unicode can't be sent)\n")
            .arg(codeTableFileName, folders.join(QStringLiteral(", ")));
    }
    QString line = QStringLiteral("code table: ") + table;
    if (CodeTableFile(table).status() == CodeTableStatus::Damaged)
        line += QStringLiteral(" is damaged: not %1 bytes (Big5 and Unicode can't be sent)")
                    .arg(codeTableFileSize);
    return line + u'\n';
}

CodeTableFile::CodeTableFile(const QString& path)
{
    // Opened without blocking and checked on the open file: a FIFO put in its
    // place after the look in findCodeTable() is refused, not waited on.
    const CheckedFile file = CheckedFile::openForReading(path, FileOwner::Anyone);
    if (!file.isOpen())
        return;
    // One read for the whole table instead of a seek and a read per
    // character; one byte more tells a file that is too long.
    std::optional<QByteArray> contents = file.read(codeTableFileSize + 1);
    if (!contents)
        return;
    if (file.size() != codeTableFileSize || contents->size() != codeTableFileSize) {
        status_ = CodeTableStatus::Damaged;
        return;
    }
    contents_ = std::move(*contents);
    status_ = CodeTableStatus::Usable;
}

std::array<quint8, 2> CodeTableFile::bytesAt(qint64 offset)
{
    return CodeTableBytes(contents_).bytesAt(offset);
}

TableEncoding encodeWithCodeTable(const QString& codeTablePath, QStringView crLfText,
                                  TextEncoding encoding, int maxTextBytes)
{
    if (!usesCodeTable(encoding))
        return {encodeText(crLfText, encoding, maxTextBytes, nullptr)};
    CodeTableFile table(codeTablePath);
    if (!table.isUsable())
        return {{}, table.status()};
    return {encodeText(crLfText, encoding, maxTextBytes, &table)};
}

} // namespace ork
