/*
 * Checks that port settings parse from text such as 9600,N,8,1, and that text and positions
 * convert between LF and CR LF line breaks.
 */
#include "bench/core/crlftext.h"
#include "link/qtserialport.h"

#include <gtest/gtest.h>

using namespace ork;

TEST(LineSettings, TheFourSpeedsOfThePortListParse)
{
    for (int baud : {4800, 9600, 57600, 115200}) {
        LineSettings s;
        ASSERT_TRUE(parseLineSettings(QStringLiteral("%1,N,8,1").arg(baud), s));
        EXPECT_EQ(s.baudRate, baud);
        EXPECT_EQ(s.parity, QSerialPort::NoParity);
        EXPECT_EQ(s.dataBits, QSerialPort::Data8);
        EXPECT_EQ(s.stopBits, QSerialPort::OneStop);
    }
}

TEST(LineSettings, MalformedTextIsRefusedAndLeavesSettingsAlone)
{
    for (const char* text : {"", "9600", "9600,N,8", "x,N,8,1", "9600,Q,8,1", "9600,N,9,1",
                             "9600,N,8,3", "-1,N,8,1"}) {
        LineSettings s;
        // No row contains 1234, so a parser that wrote the speed before refusing the text would be
        // caught.
        s.baudRate = 1234;
        EXPECT_FALSE(parseLineSettings(QString::fromLatin1(text), s)) << text;
        EXPECT_EQ(s.baudRate, 1234);
    }
}

TEST(CrLfText, LineBreaksCountAsTwoCharacters)
{
    EXPECT_EQ(toCrLf(u"a\nb\n"), QStringLiteral("a\r\nb\r\n"));
    EXPECT_EQ(fromCrLf(u"a\r\nb\r\n"), QStringLiteral("a\nb\n"));
    EXPECT_EQ(crLfPosition(u"a\nb", 2), 3);
    // A position past the end is clamped: 3 characters, 4 with the added CR.
    EXPECT_EQ(crLfPosition(u"a\nb", 99), 4);
    EXPECT_EQ(boxPosition(u"a\r\nb", 3), 2);
    EXPECT_EQ(boxPosition(u"a\r\nb", 0), 0);
}
