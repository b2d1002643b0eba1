/*
 * Checks that the text for a serial line parses into speed, parity, data bits and stop bits for
 * each listed speed, and that malformed text is refused.
 */
#include "link/qtserialport.h"

#include <gtest/gtest.h>

using namespace ork;

TEST(LineSettings, TheFourSpeedsOfThePortListParse)
{
    for (const qint32 baud : lineSpeeds) {
        LineSettings s;
        ASSERT_TRUE(parseLineSettings(lineSettingsText(baud), s));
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
        // No text below holds this speed, so one written before the refusal would show.
        s.baudRate = 1234;
        EXPECT_FALSE(parseLineSettings(QString::fromLatin1(text), s)) << text;
        EXPECT_EQ(s.baudRate, 1234);
    }
}
