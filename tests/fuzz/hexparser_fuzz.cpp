// The hex entry parser on arbitrary text: it must never crash, never give a
// partial frame, and give exactly one byte per three characters when it reads.
#include "core/hexframe.h"
#include "protocol/commandframe.h"

#include "../support/testbytes.h"

#include <QString>

#include <cstdint>
#include <cstring>

namespace {

bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

QString textFrom(const uint8_t* data, size_t size)
{
    if (size == 0)
        return {};
    // Bit 0 of the first byte: the rest as UTF-16 (any character, lone
    // surrogates too), else one character per byte so hex digits come easily.
    // Bit 1: valid pairs in front, bringing the text to a length around the
    // 32767-character limit.
    const uint8_t mode = data[0];
    ++data;
    --size;
    QString text;
    if (mode & 1) {
        text.resize(qsizetype(size / 2));
        std::memcpy(text.data(), data, (size / 2) * 2);
    } else {
        text = QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(size));
    }
    if (mode & 2) {
        const qsizetype length = ork::maxHexTextLength - 2 + (mode >> 5);
        if (length > text.size())
            text.prepend(
                QStringLiteral("A5 ").repeated(length / 3 + 1).first(length - text.size()));
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = textFrom(data, size);
    const qsizetype n = text.size();
    const ork::HexParseResult result = ork::parseHexFrame(text);
    using Status = ork::HexParseResult::Status;
    switch (result.status) {
    case Status::Empty:
        check(n == 0 && result.bytes.isEmpty());
        break;
    case Status::TooLong:
        check(n > ork::maxHexTextLength && result.bytes.isEmpty());
        break;
    case Status::NotHex:
        check(result.bytes.isEmpty());
        check(result.errorPosition >= 0 && result.errorPosition <= n);
        check(result.errorPosition == n || !isHexDigit(text[result.errorPosition]));
        break;
    case Status::Bytes: {
        check(n >= 2 && n <= ork::maxHexTextLength);
        check(result.bytes.size() == (n + 1) / 3);
        check(result.errorPosition == -1);
        const QByteArray frame = ork::hexFrameWithHeader(result.bytes, 1);
        check(frame.size() == result.bytes.size() + 5);
        check(lengthField(frame) == result.bytes.size() + 2);
        break;
    }
    }
    return 0;
}
