// The chip's answers on arbitrary bytes: a serial read of any content and any
// byte as byte 1 of a USB report.
#include "protocol/chipanswers.h"

#include <QByteArrayView>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView read(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString lines = ork::serialReadAnswerText(read, size % 2 ? u"0x" : u"");
    // At most two examined characters, so at most two lines (the version
    // line quotes the read itself, so only reads without it are counted).
    if (!read.contains('\x53') && lines.count(QStringLiteral("<---- 返回：")) > 2)
        std::abort();
    if (!lines.isEmpty() && !lines.endsWith(QStringLiteral("\r\n")))
        std::abort();
    if (size > 0) {
        const ork::UsbAnswer answer = ork::usbAnswer(data[0]);
        if (answer.acknowledges && answer.line)
            std::abort();
    }
    return 0;
}
