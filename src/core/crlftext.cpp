/*
 * Converts text between the box form with LF breaks and the CR LF form, and maps positions between
 * them.
 */
#include "core/crlftext.h"

namespace ork {

QString toCrLf(QStringView boxText)
{
    QString text;
    text.reserve(boxText.size() + boxText.count(QLatin1Char('\n')));
    for (const QChar c : boxText) {
        if (c == QLatin1Char('\n'))
            text += QLatin1Char('\r');
        text += c;
    }
    return text;
}

QString fromCrLf(QStringView crLfText)
{
    QString text = crLfText.toString();
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text;
}

qsizetype crLfPosition(QStringView boxText, qsizetype boxPosition)
{
    boxPosition = qBound(qsizetype(0), boxPosition, boxText.size());
    // Each LF before the position adds one CR: in "a\nb", 2 becomes 3.
    return boxPosition + boxText.first(boxPosition).count(QLatin1Char('\n'));
}

qsizetype boxPosition(QStringView crLfText, qsizetype crLfPosition)
{
    crLfPosition = qBound(qsizetype(0), crLfPosition, crLfText.size());
    qsizetype position = crLfPosition;
    for (qsizetype i = 0; i < crLfPosition; ++i) {
        // A pair counts as soon as its CR is passed: in "a\r\nb", 2 (the LF) gives 1 and 3 gives
        // 2.
        if (crLfText[i] == QLatin1Char('\r') && i + 1 < crLfText.size() &&
            crLfText[i + 1] == QLatin1Char('\n'))
            --position;
    }
    return position;
}

} // namespace ork
