#include "synthesis/codetablefile.h"

#include <QFileInfo>

namespace ork {

CodeTableFile::CodeTableFile(const QString& path) : file_(path) {
    if (QFileInfo(path).isFile())
        file_.open(QIODevice::ReadOnly);
}

std::array<quint8, 2> CodeTableFile::bytesAt(qint64 offset) {
    std::array<quint8, 2> bytes{0, 0};
    if (!file_.isOpen() || offset < 0 || !file_.seek(offset))
        return bytes;
    char read[2] = {0, 0};
    const qint64 length = file_.read(read, 2);
    for (qint64 i = 0; i < qMin(length, qint64(2)); ++i)
        bytes[i] = quint8(read[i]);
    return bytes;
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
