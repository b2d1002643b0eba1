/*
 * Turns typed hex text into bytes and wraps such bytes into a synthesis frame. The two functions
 * don't call each other: parseHexFrame() gives all bytes or none, so check its status before
 * passing them to hexFrameWithHeader().
 */
#include "core/hexframe.h"

#include "protocol/commandframe.h"

namespace ork {

namespace {

int hexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

HexParseResult notHexAt(qsizetype position)
{
    HexParseResult result;
    result.status = HexParseResult::Status::NotHex;
    result.errorPosition = position;
    return result;
}

} // namespace

HexParseResult parseHexFrame(QStringView text)
{
    const qsizetype n = text.size();
    HexParseResult result;
    if (n == 0)
        return result;
    if (n > maxHexTextLength) {
        result.status = HexParseResult::Status::TooLong;
        return result;
    }

    QByteArray bytes;
    // Each pair but the last takes three characters: "FD 00" has 5, so (5 + 1) / 3 reserves 2
    // bytes.
    bytes.reserve((n + 1) / 3);
    qsizetype i = 0;
    while (i < n) {
        const int high = hexDigitValue(text[i]);
        if (high < 0)
            return notHexAt(i);
        // Only a one-character text can lack the second digit.
        const int low = i + 1 < n ? hexDigitValue(text[i + 1]) : -1;
        if (low < 0)
            return notHexAt(i + 1);
        bytes.append(char(high * 16 + low));
        i += 2; // on the separator
        // Going on needs a separator and two more characters. With "FD" and a final CR LF, n is 4
        // and i is 2, so reading ends here.
        if (n - i < 3)
            break;
        ++i;
    }
    result.status = HexParseResult::Status::Bytes;
    result.bytes = std::move(bytes);
    return result;
}

QByteArray hexFrameWithHeader(QByteArrayView typedBytes, quint8 encodingByte)
{
    return commandFrame(CommandCode::Synthesis, char(encodingByte) + typedBytes.toByteArray());
}

} // namespace ork
