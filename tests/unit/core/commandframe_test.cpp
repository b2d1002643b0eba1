/*
 * Pins down the byte layout of command frames and the text that echoes a frame. A frame is 0xFD, a
 * two-byte length with the high byte first, the command code and then the parameters. The shorter
 * echo test builds its input with controlFrame, so a change to that layout shows up there too.
 */
#include "protocol/commandframe.h"

#include "support/testbytes.h"

#include <gtest/gtest.h>

using namespace ork;

TEST(CommandFrame, ControlFramesAreHeaderLengthOneAndTheirCode)
{
    const std::pair<CommandCode, int> table[] = {
        {CommandCode::Stop, 0x02},        {CommandCode::Pause, 0x03}, {CommandCode::Resume, 0x04},
        {CommandCode::StatusQuery, 0x21}, {CommandCode::Sleep, 0x22}, {CommandCode::WakeUp, 0xFF}};
    for (const auto& [command, code] : table)
        EXPECT_EQ(controlFrame(command), bytes({0xFD, 0x00, 0x01, code})) << code;
}

TEST(CommandFrame, LengthCountsCommandAndParametersHighByteFirst)
{
    // With the command byte the length is 0x1233 + 1 = 0x1234. Its two bytes differ, so a swapped
    // order or an uncounted command byte would fail below.
    const QByteArray parameters(0x1233, 'x');
    const QByteArray frame = commandFrame(CommandCode::Synthesis, parameters);
    ASSERT_EQ(frame.size(), 4 + 0x1233);
    EXPECT_EQ(quint8(frame[1]), 0x12);
    EXPECT_EQ(quint8(frame[2]), 0x34);
    EXPECT_EQ(lengthField(frame), frame.size() - 3);
    EXPECT_EQ(frame.mid(4), parameters);
    // Two bytes are too few to hold the length field, so the result is -1.
    EXPECT_EQ(lengthField(bytes({0xFD, 0x00})), -1);
}

TEST(FrameEcho, StopFrameGivesCountLineAndByteLineEachEndedByCrLf)
{
    // The count covers the whole frame, 4 bytes, not the value 1 in its length field.
    EXPECT_EQ(frameEchoText(controlFrame(CommandCode::Stop), u""),
              QStringLiteral("发出一帧，字节数  4\r\n----> FD 00 01 02 \r\n"));
    EXPECT_EQ(frameEchoText(controlFrame(CommandCode::Stop), u"0x"),
              QStringLiteral("发出一帧，字节数  4\r\n----> 0xFD 0x00 0x01 0x02 \r\n"));
}

TEST(FrameEcho, EveryByteIsTwoUppercaseDigitsWithOneBlankBetween)
{
    const struct {
        std::initializer_list<int> values;
        const char* plain;
        const char* prefixed;
    } table[] = {{{}, "", ""},
                 {{0x00}, "00", "0x00"},
                 {{0x05, 0x0A}, "05 0A", "0x05 0x0A"},
                 {{0xAB, 0xFF, 0x10}, "AB FF 10", "0xAB 0xFF 0x10"}};
    for (const auto& c : table) {
        EXPECT_EQ(hexByteText(bytes(c.values)), QString::fromLatin1(c.plain));
        EXPECT_EQ(hexByteText(bytes(c.values), u"0x"), QString::fromLatin1(c.prefixed));
    }
}

TEST(FrameEcho, LongFrameIsOneCountLineAndOneByteLine)
{
    const QByteArray frame(2500, '\x11');
    const QString echo = frameEchoText(frame, u"");
    EXPECT_TRUE(echo.startsWith(QStringLiteral("发出一帧，字节数  2500\r\n----> ")));
    EXPECT_EQ(echo.count(QStringLiteral("\r\n")), 2);
    // The last byte has its blank too, hence 2500 matches and not 2499.
    EXPECT_EQ(echo.count(QStringLiteral("11 ")), 2500);
}
