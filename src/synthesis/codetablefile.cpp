#include "synthesis/codetablefile.h"

#include <QFileInfo>

namespace ork {

CodeTableFile::CodeTableFile(const QString& path) : file_(path) {
    if (!QFileInfo(path).isFile() || !file_.open(QIODevice::ReadOnly))
        return;
    // One read for the whole table instead of a seek and a read per
    // character; a failed read leaves what came before it.
    contents_ = file_.read(codeTableFileSize);
}

std::array<quint8, 2> CodeTableFile::bytesAt(qint64 offset) {
    return CodeTableBytes(contents_).bytesAt(offset);
}

std::optional<QByteArray> encodeWithCodeTable(const QString& codeTablePath, QStringView crLfText,
                                              TextEncoding encoding, int maxTextBytes) {
    if (!usesCodeTable(encoding))
        return encodeText(crLfText, encoding, maxTextBytes, nullptr);
    CodeTableFile table(codeTablePath);
    if (!table.isOpen())
        return std::nullopt;
    return encodeText(crLfText, encoding, maxTextBytes, &table);
}

} // namespace ork
