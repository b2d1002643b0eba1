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
    // At most two examined characters, so at most two lines, whatever the
    // version line quotes of the read: what the far end sent can end no line
    // and hide nothing.
    if (lines.count(QStringLiteral("\r\n")) > 2)
        std::abort();
    if (!lines.isEmpty() && !lines.endsWith(QStringLiteral("\r\n")))
        std::abort();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const char16_t c = lines[i].unicode();
        const bool lineEnd = (c == u'\r' && i + 1 < lines.size() && lines[i + 1] == u'\n') ||
                             (c == u'\n' && i > 0 && lines[i - 1] == u'\r');
        if (!lineEnd && (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029))
            std::abort();
    }
    if (size > 0) {
        const ork::UsbAnswer answer = ork::usbAnswer(data[0]);
        if (answer.acknowledges && answer.line)
            std::abort();
    }
    return 0;
}
