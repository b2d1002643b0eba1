#include "chip/speakabletext.h"

#include <QList>

namespace ork::sim {

namespace {

bool isSpeakable(char32_t c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    if (c < 0x80)
        return QStringView(u" \t\r\n!\"'(),-.:;?%+/").contains(QChar(c));
    // Han of the Basic Multilingual Plane: the voice's dictionary has no more.
    if (c <= 0xFFFF && QChar::script(c) == QChar::Script_Han)
        return true;
    return (c >= 0x3000 && c <= 0x303F)    // CJK punctuation: 、。《》「」【】
           || (c >= 0x2010 && c <= 0x2026) // dashes, quotation marks, ellipsis
           || c == 0x00B7;                 // middle dot
}

} // namespace

QString speakableText(QStringView text)
{
    QString out;
    out.reserve(text.size());
    bool inPause = false;
    for (char32_t c : text.toUcs4()) {
        // Full-width ASCII forms, common in Chinese text.
        if (c >= 0xFF01 && c <= 0xFF5E)
            c = c - 0xFF01 + 0x21;
        if (isSpeakable(c)) {
            out.append(QChar(c));
            inPause = false;
        } else if (!inPause) {
            out.append(QStringLiteral(", "));
            inPause = true;
        }
    }
    return out;
}

} // namespace ork::sim
