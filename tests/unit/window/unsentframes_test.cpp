/*
 * Compares the whole message unsentFramesText builds from frames that were cut off or not sent
 * when the port closed. An empty list gives an empty text.
 */
#include "bench/unsentframes.h"

#include <gtest/gtest.h>

using namespace ork;

TEST(UnsentFramesText, SaysHowManyBytesOfWhichFrames)
{
    const QByteArray synthesis("\xFD\x0F\xFC\x01", 4);
    // The explicit 4 is needed because the zero byte would otherwise end the string.
    const QByteArray stop("\xFD\x00\x01\x02", 4);
    struct Case {
        QList<UnsentFrame> frames;
        const char* prefix;
        QString text;
    };
    // The total adds up the unsent bytes: 511 + 4095 + 4095 + 4 = 8705. Equal frames in a row
    // share one entry, and the closing warning appears only when a frame was partly sent.
    const Case cases[] = {
        {{}, "", QString()},
        {{{synthesis, 4095, 511}, {synthesis, 4095, 4095}, {synthesis, 4095, 4095}, {stop, 4, 4}},
         "",
         QStringLiteral(
             "串口关闭前对方未收完，未发出 8705 字节：帧 FD 0F FC 01 …（4095 字节）未发出 "
             "511 字节；2 帧 FD 0F FC 01 …（各 4095 字节）整帧未发出；帧 FD 00 01 02 "
             "（4 字节）整帧未发出。被截断的帧已发出的部分无法收回，芯片可能把下一帧的开头"
             "当作它的余下部分，请按两次停止")},
        // Nothing of them left: nothing for the next frame to be read into.
        {{{synthesis, 4095, 4095}, {stop, 4, 4}},
         "",
         QStringLiteral("串口关闭前对方未收完，未发出 4099 字节：帧 FD 0F FC 01 …（4095 字节）"
                        "整帧未发出；帧 FD 00 01 02 （4 字节）整帧未发出")},
        {{{stop, 4, 2}},
         "0x",
         QStringLiteral(
             "串口关闭前对方未收完，未发出 2 字节：帧 0xFD 0x00 0x01 0x02 （4 字节）未发出 "
             "2 字节。被截断的帧已发出的部分无法收回，芯片可能把下一帧的开头当作它的余下部分，"
             "请按两次停止")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(unsentFramesText(c.frames, QString::fromLatin1(c.prefix)), c.text);
}
