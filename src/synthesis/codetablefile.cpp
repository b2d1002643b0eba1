#include "synthesis/codetablefile.h"

#include "files/safefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <sys/stat.h>

namespace ork {

QStringList codeTableFolders(const QString& programFolder)
{
    const QDir program(programFolder);
    return {program.path(),
            QDir::cleanPath(program.filePath(QStringLiteral("../share/ork7350-bench")))};
}

namespace {

// Anything at all, a link that leads nowhere included: what is there is
// the bench's table, and is told as what it is when it can't serve.
bool somethingAt(const QString& path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

// A table of the right size can still be no GBK table: zeros where a copy
// failed, or another file of that size. Records spread over the table must
// hold the character of their own GBK code (the UTF-16 half); a few dozen
// tell, at no cost beside reading the file.
bool holdsTheGbkCharacters(QByteArrayView table)
{
    constexpr int samples = 64;
    int decodable = 0;
    int matching = 0;
    QStringDecoder gbk("GBK");
    for (int k = 0; k < samples; ++k) {
        const qint64 record = (2 * k + 1) * codeTableRecordCount / (2 * samples);
        const char code[2] = {char(0x81 + record / 191), char(0x40 + record % 191)};
        // A whole code each time, so nothing carries over to the next.
        const QString character = gbk.decode(QByteArrayView(code, 2));
        if (character.size() != 1 || character.front() == QChar::ReplacementCharacter)
            continue;
        ++decodable;
        const quint16 unit =
            quint16(quint8(table[4 * record + 2]) | quint8(table[4 * record + 3]) << 8);
        if (unit == character.front().unicode())
            ++matching;
    }
    return 2 * matching > decodable;
}

} // namespace

QString findCodeTable(const QString& programFolder)
{
    for (const QString& folder : codeTableFolders(programFolder)) {
        const QString path = QDir(folder).filePath(codeTableFileName);
        if (somethingAt(path))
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
    const CodeTableFile file(table);
    if (!file.isUsable())
        line += u' ' + file.problem() + QStringLiteral(" (Big5 and Unicode can't be sent)");
    return line + u'\n';
}

CodeTableFile::CodeTableFile(const QString& path)
{
    // Opened without blocking and checked on the open file: a FIFO put in its
    // place after the look in findCodeTable() is refused, not waited on. One
    // read for the whole table instead of a seek and a read per character.
    FileRead file = readWholeFile(path, FileOwner::Anyone, codeTableFileSize);
    if (file.missing) {
        problem_ = QStringLiteral("is missing");
        return;
    }
    // Something there that can't be the table (a FIFO, a device, a folder, a
    // link that leads nowhere) is told as what it is.
    if (file.refused)
        status_ = CodeTableStatus::Damaged;
    if (!file.bytes && !file.tooBig) {
        problem_ = file.problem;
        return;
    }
    status_ = CodeTableStatus::Damaged;
    if (file.tooBig || file.bytes->size() != codeTableFileSize) {
        problem_ = QStringLiteral("is damaged: not %1 bytes").arg(codeTableFileSize);
        return;
    }
    if (!holdsTheGbkCharacters(*file.bytes)) {
        problem_ = QStringLiteral("is damaged: its records are not the GBK characters' "
                                  "(all zero, or another file)");
        return;
    }
    contents_ = std::move(*file.bytes);
    status_ = CodeTableStatus::Usable;
}

std::array<quint8, 2> CodeTableFile::bytesAt(qint64 offset)
{
    return CodeTableBytes(contents_).bytesAt(offset);
}

TableEncoding encodeRequestText(const QString& codeTablePath, QStringView crLfText,
                                TextEncoding encoding, int maxTextBytes)
{
    if (!usesCodeTable(encoding))
        return {encodeText(crLfText, encoding, maxTextBytes, nullptr), CodeTableStatus::Usable, {}};
    CodeTableFile table(codeTablePath);
    if (!table.isUsable())
        return {{}, table.status(), table.problem()};
    return {encodeText(crLfText, encoding, maxTextBytes, &table), CodeTableStatus::Usable, {}};
}

} // namespace ork
