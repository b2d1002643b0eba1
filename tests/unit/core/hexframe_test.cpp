/*
 * Checks how typed hex text becomes bytes and how those bytes are wrapped in a synthesis frame.
 * The table runs parseHexFrame over valid and faulty texts and compares status, bytes and error
 * position; a second test pins the longest text accepted. The last one feeds parsed and made-up
 * bytes to hexFrameWithHeader and checks the length field, which counts two bytes more than the
 * data.
 */
#include "core/hexframe.h"

#include <QString>

#include "support/testbytes.h"

#include <gtest/gtest.h>

using namespace ork;
using Status = HexParseResult::Status;
using namespace Qt::StringLiterals;

namespace {

// 33 pairs, of which the first five are a frame header of their own: its length 1E, 30, covers the
// two bytes after it and 28 of text.
const QString initialText =
    QStringLiteral("FD 00 1E 01 01 BB B6 D3 AD B9 DB BF B4 D3 EF D2 F4 BA CF B3 C9 CF B5 CD B3 B5 "
                   "C4 D1 DD CA BE A3 A1\r\n");

struct ParseRow {
    const char* why;
    QString text;
    Status status;
    const char* bytes;       // as hex pairs, for Status::Bytes
    // Counted in characters from 0, and -1 when no character is at fault.
    qsizetype errorPosition; // for Status::NotHex
};

} // namespace

// A pair is expected at each third character and the one after the pair is skipped unread. So
// "FD1023" gives FD, skips 1, reads 02 and leaves the 3 over. A single character left at the end
// is ignored, except that a text of one hex digit fails at position 1, where its second digit
// should be.
TEST(HexParse, ReadingRules)
{
    const ParseRow table[] = {
        {"initial text, its CR LF ignored", initialText, Status::Bytes,
         "FD 00 1E 01 01 BB B6 D3 AD B9 DB BF B4 D3 EF D2 F4 BA CF B3 C9 CF B5 CD B3 B5 C4 D1 DD "
         "CA "
         "BE A3 A1",
         -1},
        {"lower case", u"fd 0a"_s, Status::Bytes, "FD 0A", -1},
        {"upper case", u"FD 0A"_s, Status::Bytes, "FD 0A", -1},
        {"mixed case", u"fD 0a"_s, Status::Bytes, "FD 0A", -1},
        {"separators not examined", u"FD,00,01,02"_s, Status::Bytes, "FD 00 01 02", -1},
        {"digits as separator and tail", u"FD1023"_s, Status::Bytes, "FD 02", -1},
        {"one pair, no separator", u"FD"_s, Status::Bytes, "FD", -1},
        {"separator after the last pair", u"FD 00 "_s, Status::Bytes, "FD 00", -1},
        {"lone digit after the last separator", u"FD 0"_s, Status::Bytes, "FD", -1},
        {"CR LF after the last pair", u"FD 00\r\n"_s, Status::Bytes, "FD 00", -1},
        {"blank then CR LF is read as a pair", u"FD 00 \r\n"_s, Status::NotHex, "", 6},
        {"second digit bad", u"FD 0G"_s, Status::NotHex, "", 4},
        {"first bad character of the first bad pair", u"FD XG 0G"_s, Status::NotHex, "", 3},
        {"line break in the middle", u"FD\r\n00"_s, Status::NotHex, "", 3},
        {"two blanks between pairs", u"FD  00"_s, Status::NotHex, "", 3},
        {"full-width digits", u"ＦＤ 00"_s, Status::NotHex, "", 0},
        {"Chinese text", u"合成"_s, Status::NotHex, "", 0},
        {"one character has no pair", u"F"_s, Status::NotHex, "", 1},
        {"one bad character", u"G"_s, Status::NotHex, "", 0},
        {"empty", QString(), Status::Empty, "", -1},
    };
    for (const ParseRow& row : table) {
        SCOPED_TRACE(row.why);
        const HexParseResult result = parseHexFrame(row.text);
        EXPECT_EQ(result.status, row.status);
        EXPECT_EQ(result.isValid(), row.status == Status::Bytes);
        EXPECT_EQ(hex(result.bytes), QString::fromLatin1(row.bytes));
        EXPECT_EQ(result.errorPosition, row.errorPosition);
        if (result.isValid()) {
            // The last pair needs no separator, hence the + 1: 5 characters give 2 bytes, and "FD
            // 0" with 4 gives 1.
            EXPECT_EQ(result.bytes.size(), (row.text.size() + 1) / 3);
        }
    }
}

TEST(HexParse, TextsBeyond32767CharactersAreRefusedWhole)
{
    // 10922 groups of three characters make 32766, and the lone digit brings the text to the limit
    // without adding a byte.
    QString longest = QStringLiteral("00 ").repeated(10922) + u'0';
    ASSERT_EQ(longest.size(), 32767);
    const HexParseResult accepted = parseHexFrame(longest);
    ASSERT_TRUE(accepted.isValid());
    EXPECT_EQ(accepted.bytes, QByteArray(10922, '\0'));

    // The added digit would complete one more pair, so it is the length alone that gets the text
    // refused.
    EXPECT_EQ(parseHexFrame(longest + u'0').status, Status::TooLong);
    // Refused by length before any character is looked at.
    EXPECT_EQ(parseHexFrame(QString(40000, u'G')).status, Status::TooLong);
    EXPECT_TRUE(parseHexFrame(longest + u'0').bytes.isEmpty());
}

TEST(HexFrameWithHeader, TypedBytesFollowTheSynthesisHeaderAndTheChosenEncoding)
{
    const QByteArray typed = parseHexFrame(initialText).bytes;
    const QByteArray frame = hexFrameWithHeader(typed, 1);
    // Five header bytes and the 33 typed ones; a header already present in the typed bytes is kept
    // as data.
    ASSERT_EQ(frame.size(), 38);
    // The length is 33 + 2 = 35, or 23 in hex, and the last header byte is the encoding passed in.
    EXPECT_EQ(hex(frame.first(5)), u"FD 00 23 01 01"_s);
    EXPECT_EQ(frame.mid(5), typed);

    EXPECT_EQ(hex(hexFrameWithHeader(QByteArray("\xBA\xCF"), 2)), u"FD 00 04 01 02 BA CF"_s);
    // The 16-bit length field of the longest typed text.
    const QByteArray longest = hexFrameWithHeader(QByteArray(10922, '\x11'), 4);
    // 10922 + 2 = 10924, which is 2AAC in hex, high byte first.
    EXPECT_EQ(hex(longest.first(5)), u"FD 2A AC 01 04"_s);
}
