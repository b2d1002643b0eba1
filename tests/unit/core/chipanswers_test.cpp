/*
 * Checks how bytes read over the serial line or USB become display lines and meanings. Tables of
 * single bytes go through serialAnswerLine() and usbAnswer(), while serialAnswers() and
 * serialReadAnswerText() get whole reads, where grouping and the number of characters examined
 * matter. The version line quotes text from the far end, so its escaping is checked as well.
 */
#include "protocol/chipanswers.h"

#include <gtest/gtest.h>

#include <map>

using namespace ork;

TEST(SerialAnswers, RecognisedBytesGiveTheirLines)
{
    // The second argument goes directly before the hex code, so "0x" turns 41 into 0x41 and
    // changes nothing else.
    const std::pair<int, const char16_t*> table[] = {{0x41, u"41  接收成功"},
                                                     {0x45, u"45  接收失败"},
                                                     {0x4A, u"4A  初始化成功回传"},
                                                     {0x4E, u"4E  芯片正在播音"},
                                                     {0x4F, u"4F  芯片空闲"}};
    for (const auto& [byte, text] : table) {
        EXPECT_EQ(serialAnswerLine(quint8(byte), u"", u""), QStringLiteral("<---- 返回：") +
                                                                QString::fromUtf16(text) +
                                                                QStringLiteral("\r\n"));
        EXPECT_EQ(serialAnswerLine(quint8(byte), u"0x", u""), QStringLiteral("<---- 返回：0x") +
                                                                  QString::fromUtf16(text) +
                                                                  QStringLiteral("\r\n"));
    }
}

TEST(SerialAnswers, UsbOnlyAndUnknownBytesAreIgnored)
{
    // 5E and AA to AD mean something to usbAnswer(), but on the serial line they give no text.
    for (int byte : {0x00, 0x5E, 0xAA, 0xAB, 0xAC, 0xAD, 0x42, 0x7F})
        EXPECT_FALSE(serialAnswerLine(quint8(byte), u"", u"").has_value()) << byte;
}

TEST(SerialAnswers, VersionLineQuotesTheWholeRead)
{
    EXPECT_EQ(serialAnswerLine(answer::softwareVersion, u"", u"SV12"),
              QStringLiteral("<---- 返回：58  软件版本号：SV12\r\n"));
}

TEST(SerialAnswers, TextFromTheFarEndCanNotEndOrRewriteTheLine)
{
    const struct {
        QString read;
        QString shown;
    } table[] = {
        {QStringLiteral("S\0\x1B\r\n<---- 返回：41  接收成功"),
         QStringLiteral("S\\x00\\x1B\\x0D\\x0A<---- 返回：41  接收成功")},
        {QStringLiteral("S\t\b\x7F"), QStringLiteral("S\\x09\\x08\\x7F")},
        {QStringLiteral("S\u0085\u009B"), QStringLiteral("S\\x85\\x9B")},
        {QStringLiteral("S\u2028\u2029\u202E\uFDD0"),
         QStringLiteral("S\\u2028\\u2029\\u202E\\uFDD0")},
        {QStringLiteral("S") + QChar(0xD800) + QStringLiteral("x") + QChar(0xDC00),
         QStringLiteral("S\\uD800x\\uDC00")},
        // What is not escaped comes as it was; a backslash is doubled, so
        // "\\x1B" from the far end never reads as an escape.
        {QStringLiteral("S\\x1B 合成 \U0001F600"), QStringLiteral("S\\\\x1B 合成 \U0001F600")},
    };
    for (const auto& c : table) {
        const QString line = *serialAnswerLine(answer::softwareVersion, u"", c.read);
        EXPECT_EQ(line,
                  QStringLiteral("<---- 返回：58  软件版本号：") + c.shown + QStringLiteral("\r\n"))
            << c.read.toStdString();
        // The one break is the line's own, at its end.
        EXPECT_EQ(line.count(u'\n'), 1);
    }
}

TEST(SerialAnswers, Only41IsAReceiptAndUnknownBytesGoTogether)
{
    // Nine bytes make four answers: AA 7E 7E 7E, then 41, then three times 01, then 4F. A run of
    // unknown bytes ends where a known one begins.
    const QList<Answer> answers = serialAnswers(QByteArray::fromHex("AA7E7E7E41") +
                                                QByteArray(3, '\x01') + QByteArray::fromHex("4F"));
    // An assertion, because the answers are indexed below.
    ASSERT_EQ(answers.size(), 4);
    // AA is the bridge's receipt: on the line, one more byte of noise.
    EXPECT_EQ(answers[0].bytes, QByteArray::fromHex("AA7E7E7E"));
    EXPECT_EQ(answers[0].text, std::nullopt);
    EXPECT_EQ(answers[0].meaning, AnswerMeaning::Other);
    EXPECT_EQ(answers[1].meaning, AnswerMeaning::Received);
    EXPECT_EQ(answers[2].bytes, QByteArray(3, '\x01'));
    EXPECT_EQ(answers[3].meaning, AnswerMeaning::Idle);
}

TEST(SerialReads, AtMostTheFirstTwoCharactersAreExamined)
{
    EXPECT_EQ(serialReadAnswerText("\x41\x4F", u""),
              QStringLiteral("<---- 返回：41  接收成功\r\n<---- 返回：4F  芯片空闲\r\n"));
    EXPECT_EQ(serialReadAnswerText("\x41\x4F\x4E", u""),
              QStringLiteral("<---- 返回：41  接收成功\r\n<---- 返回：4F  芯片空闲\r\n"));
    // 42 gives no line but uses up one of the two places, so 4F in third position isn't reached.
    EXPECT_EQ(serialReadAnswerText("\x42\x41\x4F", u""),
              QStringLiteral("<---- 返回：41  接收成功\r\n"));
    EXPECT_EQ(serialReadAnswerText("", u""), QString());
    // 'S' opens the version answer, and the whole read is quoted with it; 'V' in second place adds
    // no line.
    EXPECT_EQ(serialReadAnswerText("\x53"
                                   "V1",
                                   u"0x"),
              QStringLiteral("<---- 返回：0x58  软件版本号：SV1\r\n"));
}

// 合 and 41 fill both places, so 4F after them gives no line.
TEST(SerialReads, ADoubleByteCharacterCountsAsOneExaminedCharacter)
{
    // 0xBA 0xCF is one GBK character (合): it takes one of the two places.
    EXPECT_EQ(serialReadAnswerText("\xBA\xCF\x41\x4F", u""),
              QStringLiteral("<---- 返回：41  接收成功\r\n"));
}

TEST(UsbAnswers, TableAndAcknowledgement)
{
    // Whole lines are listed because they follow no single pattern: AA to AC have no spaces after
    // the code, and AD shows no code.
    const std::pair<int, const char16_t*> table[] = {{0x41, u"<-0x41  接收成功"},
                                                     {0x45, u"<-0x45  接收失败"},
                                                     {0x4A, u"<-0x4A  初始化成功回传"},
                                                     {0x4E, u"<-0x4E  芯片正在播音"},
                                                     {0x4F, u"<-0x4F  芯片空闲"},
                                                     {0xAA, u"<-0xAA接收成功，芯片原状态空闲"},
                                                     {0xAB, u"<-0xAB接收成功，芯片原状态暂停"},
                                                     {0xAC, u"<-0xAC接收成功，芯片原状态播音"},
                                                     {0xAD, u"<-硬件查询，ORK6120处于播音状态"}};
    for (const auto& [byte, text] : table) {
        const UsbAnswer a = usbAnswer(quint8(byte));
        EXPECT_EQ(a.line, QString::fromUtf16(text) + QStringLiteral("\r\n"));
        EXPECT_FALSE(a.acknowledges);
    }
    // The one byte here that acknowledges, and it has no line to show.
    const UsbAnswer ack = usbAnswer(0x5E);
    EXPECT_TRUE(ack.acknowledges);
    EXPECT_FALSE(ack.line.has_value());
    for (int byte : {0x00, 0x53, 0xFF}) {
        EXPECT_FALSE(usbAnswer(quint8(byte)).line.has_value());
        EXPECT_FALSE(usbAnswer(quint8(byte)).acknowledges);
    }
}

TEST(AnswerMeaning, TellsReceiptRefusalAndStateAndNothingElse)
{
    using ork::AnswerMeaning;
    // 4A and AD are left out although usbAnswer() has lines for them: they tell neither receipt,
    // refusal nor state, so they must come out as Other.
    const std::map<int, AnswerMeaning> meanings = {
        {0x41, AnswerMeaning::Received}, {0xAA, AnswerMeaning::Received},
        {0xAB, AnswerMeaning::Received}, {0xAC, AnswerMeaning::Received},
        {0x45, AnswerMeaning::Refused},  {0x4E, AnswerMeaning::Speaking},
        {0x4F, AnswerMeaning::Idle}};
    // An int, since a quint8 would wrap from 255 to 0 and the loop would not end.
    for (int byte = 0; byte < 256; ++byte) {
        const auto known = meanings.find(byte);
        EXPECT_EQ(ork::answerMeaning(quint8(byte)),
                  known == meanings.end() ? AnswerMeaning::Other : known->second)
            << byte;
    }
}
