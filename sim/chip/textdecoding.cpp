#include "chip/textdecoding.h"

#include <QStringDecoder>

namespace ork::sim {

const char* encodingName(quint8 code)
{
    switch (code) {
    case encoding::gb2312:
        return "GB2312";
    case encoding::gbk:
        return "GBK";
    case encoding::big5:
        return "Big5";
    case encoding::utf16Le:
        return "UTF-16LE";
    case encoding::utf16Be:
        return "UTF-16BE";
    default:
        return nullptr;
    }
}

std::optional<DecodedText> decodeChipText(QByteArrayView bytes, quint8 encodingCode)
{
    const char* name = encodingName(encodingCode);
    if (!name)
        return std::nullopt;
    const bool utf16 = encodingCode == encoding::utf16Le || encodingCode == encoding::utf16Be;
    if (utf16 && bytes.size() % 2 != 0)
        return std::nullopt;

    // Stateless: a character cut off at the end of the frame is an error,
    // not something kept back for a next call that never comes.
    QStringDecoder decoder(name, QStringDecoder::Flag::Stateless);
    DecodedText decoded{decoder.decode(bytes), !decoder.hasError()};

    // The converters pass some faults through as characters of their own:
    // lone surrogates (UTF-16) and the substitute control (GB2312).
    QString& text = decoded.text;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate() || c == QChar(0x1A) || c == QChar::ReplacementCharacter) {
            text[i] = QChar::ReplacementCharacter;
            decoded.clean = false;
        }
    }
    return decoded;
}

} // namespace ork::sim
