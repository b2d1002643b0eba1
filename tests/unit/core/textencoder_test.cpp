/*
 * Checks how text becomes bytes for the synthesizer: `encodeText` writes it in a given encoding,
 * `cutToBudget` tells how much of it fits a byte budget, and `synthesisFrame` puts a five-byte
 * header before the result. Three tables of cases drive most of the checks, and the encoder and
 * the cut are run on the same text so that their byte counts are held to each other. The frame
 * cases follow the whole path: cut first, encode the kept part, then frame it. The encoding and
 * cut cases read the code table beside the test program.
 */
#include "protocol/commandframe.h"
#include "synthesis/codetablefile.h"
#include "synthesis/synthesisframe.h"
#include "synthesis/textencoder.h"

#include "support/testbytes.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using ork::TextEncoding;

// The running program's own path comes from Linux's /proc/self/exe, so the table is found beside
// the binary whatever the working directory is.
QString builtCodeTable()
{
    const auto folder = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    return QString::fromStdString((folder / "GBKToBig5AndUnicode.dat").string());
}

QString times(QStringView text, int count)
{
    return text.toString().repeated(count);
}

// One text and the bytes it has to become. A QByteArray built from a plain literal ends at its
// first zero byte, so rows whose bytes hold 00 give the length as well: 41 00 08 54 without its 4
// would shrink to the single byte 41.
struct EncodingCase {
    const char* name;
    QString text;
    TextEncoding encoding;
    QByteArray bytes;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name on a failure
// instead of a dump of the object. It has to stay in the same namespace as the type to be found.
void PrintTo(const EncodingCase& c, std::ostream* out)
{
    *out << c.name;
}

class EncodeText : public testing::TestWithParam<EncodingCase> {};

TEST_P(EncodeText, GivesTheBytesOfEveryCharacter)
{
    const EncodingCase& c = GetParam();
    ork::CodeTableFile table(builtCodeTable());
    // An unusable table ends the case here, before it could show up as wrong bytes.
    ASSERT_TRUE(table.isUsable());
    EXPECT_EQ(hex(ork::encodeText(c.text, c.encoding, ork::serialTextBudget, &table)),
              hex(c.bytes));
    // The count the cut makes is what the encoder writes.
    const ork::TextCut cut = ork::cutToBudget(c.text, c.encoding, ork::serialTextBudget);
    // These rows fit the budget whole, so nothing is cut. The length counts UTF-16 units and
    // keptBytes encoded bytes: a, the emoji and b are 4 units but 3 bytes in GBK.
    EXPECT_EQ(cut.length, c.text.size());
    EXPECT_EQ(cut.keptBytes, c.bytes.size());
}

// One character beyond U+FFFF, so it takes two UTF-16 units in the QString.
const QString grinning = QString::fromUtf8("\xF0\x9F\x98\x80");

// A character without a code in the target becomes one question mark, and a surrogate pair counts
// as one character. In UTF-16 that mark takes two bytes, 3F 00 in little endian. CR LF passes
// through unchanged, at the width of the encoding.
INSTANTIATE_TEST_SUITE_P(
    Characters, EncodeText,
    testing::Values(
        EncodingCase{"HeChengGbk", u"合成"_qs, TextEncoding::Gbk, "\xBA\xCF\xB3\xC9"},
        EncodingCase{"HeChengGb2312", u"合成"_qs, TextEncoding::Gb2312, "\xBA\xCF\xB3\xC9"},
        EncodingCase{"AHeBig5", u"A合"_qs, TextEncoding::Big5, "\x41\xA6\x58"},
        EncodingCase{"AHeUtf16Le", u"A合"_qs, TextEncoding::Utf16LittleEndian,
                     QByteArray("\x41\x00\x08\x54", 4)},
        EncodingCase{"AHeUtf16Be", u"A合"_qs, TextEncoding::Utf16BigEndian,
                     QByteArray("\x00\x41\x54\x08", 4)},
        EncodingCase{"SimplifiedGoesOutTraditionalInBig5", u"们"_qs, TextEncoding::Big5,
                     "\xAD\xCC"},
        EncodingCase{"LineBreakGbk", u"合\r\n成"_qs, TextEncoding::Gbk, "\xBA\xCF\x0D\x0A\xB3\xC9"},
        EncodingCase{"LineBreakBig5", u"合\r\n成"_qs, TextEncoding::Big5,
                     "\xA6\x58\x0D\x0A\xA6\xA8"},
        EncodingCase{"LineBreakUtf16Le", u"合\r\n成"_qs, TextEncoding::Utf16LittleEndian,
                     QByteArray("\x08\x54\x0D\x00\x0A\x00\x10\x62", 8)},
        EncodingCase{"LineBreakUtf16Be", u"合\r\n成"_qs, TextEncoding::Utf16BigEndian,
                     QByteArray("\x54\x08\x00\x0D\x00\x0A\x62\x10", 8)},
        EncodingCase{"SurrogatePairIsOneQuestionMark", u"a"_qs + grinning + u"b"_qs,
                     TextEncoding::Gbk, "a?b"},
        EncodingCase{"SurrogatePairInUtf16", grinning, TextEncoding::Utf16LittleEndian,
                     QByteArray("?\x00", 2)},
        EncodingCase{"LoneSurrogates", QString(QChar(0xD800)) + u"A"_qs + QChar(0xDC00),
                     TextEncoding::Gbk, "?A?"},
        EncodingCase{"NoGbkCode", u"\u0E01"_qs, TextEncoding::Big5, "?"},
        EncodingCase{"DroppedByIcuStillOneCharacter", u"a\u00ADb"_qs, TextEncoding::Gbk, "a?b"},
        EncodingCase{"EuroIsOneByteInGbk", u"€"_qs, TextEncoding::Gbk, "\x80"},
        EncodingCase{"EuroTakesItsCodePage950CodeInBig5", u"€"_qs, TextEncoding::Big5, "\xA3\xE1"},
        EncodingCase{"EuroInUtf16", u"€"_qs, TextEncoding::Utf16BigEndian, "\x20\xAC"},
        EncodingCase{"DeleteStaysAscii", u"\u007F"_qs, TextEncoding::Utf16LittleEndian,
                     QByteArray("\x7F\x00", 2)},
        EncodingCase{"NulIsSentLikeAnyCharacter", QString(QChar(0)) + u"a"_qs, TextEncoding::Big5,
                     QByteArray("\x00\x61", 2)},
        EncodingCase{"FullWidthFromTheTable", u"，"_qs, TextEncoding::Utf16BigEndian, "\xFF\x0C"}),
    [](const testing::TestParamInfo<EncodingCase>& row) { return std::string(row.param.name); });

// `countedBytes` is where the counting stopped: the kept bytes plus the first character that no
// longer fits, or just the kept bytes when the whole text fits. Of 5000 two-byte characters under
// a budget of 4091, 2045 are kept in 4090 bytes and 4092 are counted.
struct CutCase {
    const char* name;
    QString text;
    TextEncoding encoding;
    int budget;
    // In UTF-16 units, so a kept surrogate pair adds 2 here but a single byte in GBK.
    qsizetype keptLength;
    int keptBytes;
    int countedBytes;
};

void PrintTo(const CutCase& c, std::ostream* out)
{
    *out << c.name;
}

class CutToBudget : public testing::TestWithParam<CutCase> {};

TEST_P(CutToBudget, KeepsTheLongestRunThatFits)
{
    const CutCase& c = GetParam();
    const ork::TextCut cut = ork::cutToBudget(c.text, c.encoding, c.budget);
    EXPECT_EQ(cut.length, c.keptLength);
    EXPECT_EQ(cut.keptBytes, c.keptBytes);
    EXPECT_EQ(cut.countedBytes, c.countedBytes);

    ork::CodeTableFile table(builtCodeTable());
    // Encoding the kept part alone has to fill exactly the bytes the cut promised. The full text
    // under the same budget must then give the same bytes, so both functions stop at the same
    // character.
    const QByteArray kept =
        ork::encodeText(QStringView(c.text).first(cut.length), c.encoding, c.budget, &table);
    EXPECT_EQ(kept.size(), cut.keptBytes);
    // The encoder never goes beyond the budget on its own either.
    EXPECT_EQ(ork::encodeText(c.text, c.encoding, c.budget, &table), kept);
}

// CR LF is kept or left out as a whole: after 4090 single bytes one byte is free, so the pair is
// dropped, 4092 bytes are counted and the b behind it isn't reached. The euro takes two bytes in
// Big5, so of a€€ under a budget of 4, 3 bytes are kept and 5 counted.
INSTANTIATE_TEST_SUITE_P(
    Budgets, CutToBudget,
    testing::Values(CutCase{"DoubleByteOnSerial", times(u"合", 5000), TextEncoding::Gbk, 4091, 2045,
                            4090, 4092},
                    CutCase{"SingleByteFillsTheBudget", times(u"a", 4091), TextEncoding::Gbk, 4091,
                            4091, 4091, 4091},
                    CutCase{"OneSingleByteTooMany", times(u"a", 4092), TextEncoding::Gb2312, 4091,
                            4091, 4091, 4092},
                    CutCase{"Big5KeepsItsLastCharacter", times(u"a", 4091), TextEncoding::Big5,
                            4091, 4091, 4091, 4091},
                    CutCase{"DoubleByteEndsOnTheBudget", times(u"合", 2045) + u"a"_qs,
                            TextEncoding::Gbk, 4091, 2046, 4091, 4091},
                    CutCase{"Utf16OnSerial", times(u"a", 5000), TextEncoding::Utf16LittleEndian,
                            4091, 2045, 4090, 4092},
                    CutCase{"Utf16OnUsb", times(u"合", 300), TextEncoding::Utf16BigEndian, 512, 256,
                            512, 514},
                    CutCase{"Big5OnUsb", times(u"合", 300), TextEncoding::Big5, 512, 256, 512, 514},
                    CutCase{"LineBreakIsNeverHalved", times(u"a", 4090) + u"\r\nb"_qs,
                            TextEncoding::Gbk, 4091, 4090, 4090, 4092},
                    CutCase{"LineBreakInUtf16", times(u"a", 2044) + u"\r\n"_qs,
                            TextEncoding::Utf16LittleEndian, 4091, 2044, 4088, 4092},
                    CutCase{"SurrogatePairFitsAsOneByte", times(u"a", 4090) + grinning,
                            TextEncoding::Gbk, 4091, 4092, 4091, 4091},
                    CutCase{"EuroCountsItsTwoBig5Bytes", u"a€€"_qs, TextEncoding::Big5, 4, 2, 3, 5},
                    CutCase{"SurrogatePairIsNeverSplit", times(u"a", 4091) + grinning,
                            TextEncoding::Gbk, 4091, 4091, 4091, 4092}),
    [](const testing::TestParamInfo<CutCase>& row) { return std::string(row.param.name); });

// For a text of n encoded bytes the frame has n + 5 bytes and its length field says n + 2, as the
// field leaves out FD and its own two bytes. 4091 bytes give 4096 and 4093, which is 0x0FFD.
struct FrameCase {
    const char* name;
    QString text;
    TextEncoding encoding;
    qsizetype frameSize;
    int lengthField;
};

void PrintTo(const FrameCase& c, std::ostream* out)
{
    *out << c.name;
}

class SynthesisFrame : public testing::TestWithParam<FrameCase> {};

TEST_P(SynthesisFrame, CountsItsLengthAndCarriesItsEncoding)
{
    const FrameCase& c = GetParam();
    const ork::TextCut cut = ork::cutToBudget(c.text, c.encoding, ork::serialTextBudget);
    // No code table is passed; the checks below look at sizes and the header, not at the text's
    // bytes.
    const QByteArray text = ork::encodeText(QStringView(c.text).first(cut.length), c.encoding,
                                            ork::serialTextBudget, nullptr);
    const QByteArray frame = ork::synthesisFrame(c.encoding, text);
    EXPECT_EQ(frame.size(), c.frameSize);
    EXPECT_EQ(lengthField(frame), c.lengthField);
    // The length goes high byte first: 4092 is 0x0FFC, sent as 0F FC. After the command byte 01
    // comes the encoding's numeric value, so renumbering the enumerators would change what is
    // sent.
    EXPECT_EQ(hex(frame.first(5)), hex(QByteArray("\xFD", 1) + char(c.lengthField >> 8) +
                                       char(c.lengthField & 0xFF) + '\x01' + char(c.encoding)));
}

// The rows pin the serial budget at 4091: 4091 single bytes all go out, while of the double-byte
// text only 2045 characters do, as one more would make 4092.
INSTANTIATE_TEST_SUITE_P(
    Lengths, SynthesisFrame,
    testing::Values(
        FrameCase{"FiveThousandDoubleByte", times(u"合", 5000), TextEncoding::Gbk, 4095, 4092},
        FrameCase{"FullSingleByteFrame", times(u"a", 4091), TextEncoding::Gbk, 4096, 0x0FFD},
        FrameCase{"ExactlyTwoThousand", times(u"a", 1995), TextEncoding::Gbk, 2000, 1997},
        FrameCase{"TwoThousandAndOne", times(u"a", 1996), TextEncoding::Gb2312, 2001, 1998},
        FrameCase{"Utf16Full", times(u"成", 3000), TextEncoding::Utf16LittleEndian, 4095, 4092}),
    [](const testing::TestParamInfo<FrameCase>& row) { return std::string(row.param.name); });

// Four text bytes make a length of 6. The two frames differ only in the encoding byte, 01 for GBK
// and 00 for GB2312, though the text bytes are the same.
TEST(TextFrames, SynthesisHeaderCarriesTheEncoding)
{
    EXPECT_EQ(hex(ork::synthesisFrame(TextEncoding::Gbk, "\xBA\xCF\xB3\xC9")),
              u"FD 00 06 01 01 BA CF B3 C9"_qs);
    EXPECT_EQ(hex(ork::synthesisFrame(TextEncoding::Gb2312, "\xBA\xCF\xB3\xC9")),
              u"FD 00 06 01 00 BA CF B3 C9"_qs);
}

} // namespace
