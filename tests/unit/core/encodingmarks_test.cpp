/*
 * Checks which characters and tags of a text get a mark, and what the mark says, in GBK, GB2312,
 * Big5 and UTF-16. A table row gives a text and the marks expected; ork::textMarks judges the text
 * with the code table, and describe turns its marks into short lines to compare. The marks' bytes
 * are then held against what ork::encodeText gives for the same characters, so that the two cannot
 * drift apart. Further tests use one TextMarker twice, mark without a code table, and compare
 * ork::checkTagBody with the tag reader of the simulated chip.
 */
#include "synthesis/codetablefile.h"
#include "synthesis/encodingmarks.h"

#include "chip/voicetags.h"
#include "support/testbytes.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using ork::MarkKind;
using ork::TagFault;
using ork::TextEncoding;

// The table is looked for beside the test binary, found through /proc/self/exe, so the working
// directory does not matter. A table that cannot be used comes back as nullptr, which the
// parameterized test turns into a failure before it judges anything.
std::shared_ptr<ork::CodeTable> builtCodeTable()
{
    const auto folder = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    auto table = std::make_shared<ork::CodeTableFile>(
        QString::fromStdString((folder / "GBKToBig5AndUnicode.dat").string()));
    return table->isUsable() ? table : nullptr;
}

// One mark as a line: "1+1 other 們 AD CC", "0+5 tag out-of-range 0-10".
QString describe(const ork::TextMark& mark)
{
    QString line = QStringLiteral("%1+%2 ").arg(mark.start).arg(mark.length);
    switch (mark.kind) {
    case MarkKind::NotCarried:
        return line + u"lost "_qs + hex(mark.bytes);
    case MarkKind::OtherForm:
        return line + u"other "_qs + mark.sentAs + u' ' + hex(mark.bytes);
    case MarkKind::MalformedTag:
        break;
    }
    // Indexed by the numeric value of the fault, so the order here must stay that of TagFault; a
    // fault added there needs its name at the same place.
    const char* faults[] = {"none", "unknown-letter", "out-of-range", "bad-value", "never-closed"};
    line += u"tag "_qs + QLatin1String(faults[int(mark.tagFault)]);
    // Some faults have no range to offer: [v*] gives "bad-value 0-10", but [d1] just "bad-value",
    // and then no blank may trail the line.
    return mark.allowedValues.isEmpty() ? line : line + u' ' + mark.allowedValues;
}

struct MarkCase {
    const char* name;
    QString text;
    TextEncoding encoding;
    // In the form describe writes, in text order; an empty list means that nothing in the text is
    // marked.
    QStringList marks;
};

void PrintTo(const MarkCase& c, std::ostream* out)
{
    *out << c.name;
}

class TextMarks : public testing::TestWithParam<MarkCase> {};

TEST_P(TextMarks, NameWhatEachCharacterAndTagGoesOutAs)
{
    const MarkCase& c = GetParam();
    const auto table = builtCodeTable();
    ASSERT_TRUE(table);
    QStringList found;
    for (const ork::TextMark& mark : ork::textMarks(c.text, c.encoding, table))
        found.append(describe(mark));
    // Joined into one string, so a failure shows both complete lists, and a missing or extra mark
    // fails as well as a wrong one.
    EXPECT_EQ(found.join(u" | "_qs).toStdString(), c.marks.join(u" | "_qs).toStdString());
    // A mark names the very bytes the requests send for its character.
    for (const ork::TextMark& mark : ork::textMarks(c.text, c.encoding, table)) {
        if (mark.kind != MarkKind::MalformedTag) {
            // The start and length count UTF-16 units, so the slice holds the whole character even
            // where it is a surrogate pair, like the emoji marked 4+2 in the Big5 row.
            EXPECT_EQ(hex(mark.bytes),
                      hex(ork::encodeText(QStringView(c.text).sliced(mark.start, mark.length),
                                          c.encoding, 16, table.get())));
        }
    }
}

// One character outside the BMP: four bytes in UTF-8, but two units in a QString. That is why its
// marks have length 2 and why what follows it starts two places on.
const QString grinning = QString::fromUtf8("\xF0\x9F\x98\x80");

// Positions count from the start of the text, tags included: in "[v11]好[x3][m50]" the first tag
// takes 0 to 4 and 好 is at 5, so the others start at 6 and 10. A tag that is never closed is
// marked as far as its letter and digits go: "[v5" gives 1+3. The row names become test names, in
// which gtest takes letters, digits and underscores, no blanks or hyphens.
INSTANTIATE_TEST_SUITE_P(
    ByEncoding, TextMarks,
    testing::Values(
        MarkCase{"GbkCarriesChinese", u"欢迎合成，a1\r\n"_qs, TextEncoding::Gbk, {}},
        MarkCase{"GbkLosesAnEmoji", u"好"_qs + grinning, TextEncoding::Gbk, {u"1+2 lost 3F"_qs}},
        MarkCase{"GbkLosesThai", u"\u0E01"_qs, TextEncoding::Gbk, {u"0+1 lost 3F"_qs}},
        MarkCase{"GbkCarriesTheEuro", u"€"_qs, TextEncoding::Gbk, {}},
        MarkCase{"Gb2312CannotReadGbkOnlyCharacters",
                 u"合丂"_qs,
                 TextEncoding::Gb2312,
                 {u"1+1 lost 81 40"_qs}},
        MarkCase{"Gb2312LosesTheEuro", u"€"_qs, TextEncoding::Gb2312, {u"0+1 lost 80"_qs}},
        MarkCase{"Big5CarriesItsOwnCharacters", u"合成A　"_qs, TextEncoding::Big5, {}},
        MarkCase{"Big5SendsTaiwanFormsAsOtherForms",
                 u"启动们"_qs,
                 TextEncoding::Big5,
                 {u"0+1 other 啟 B1 D2"_qs, u"1+1 other 動 B0 CA"_qs, u"2+1 other 們 AD CC"_qs}},
        MarkCase{"Big5SendsSemanticVariants",
                 u"伱亊"_qs,
                 TextEncoding::Big5,
                 {u"0+1 other 你 A7 41"_qs, u"1+1 other 事 A8 C6"_qs}},
        MarkCase{"Big5SendsSymbolsAsCodePage950Does",
                 u"☉€"_qs,
                 TextEncoding::Big5,
                 {u"0+1 other ⊙ A1 F3"_qs}},
        MarkCase{"Big5LosesWhatItHasNoFormFor",
                 u"酶あЖ①"_qs + grinning,
                 TextEncoding::Big5,
                 {u"0+1 lost A1 40"_qs, u"1+1 lost A1 40"_qs, u"2+1 lost A1 40"_qs,
                  u"3+1 lost A1 40"_qs, u"4+2 lost 3F"_qs}},
        MarkCase{"Utf16CarriesWhatGbkHas", u"丂合€"_qs, TextEncoding::Utf16LittleEndian, {}},
        MarkCase{"Utf16LosesWhatGbkLacks",
                 grinning + u"\u0E01"_qs,
                 TextEncoding::Utf16BigEndian,
                 {u"0+2 lost 00 3F"_qs, u"2+1 lost 00 3F"_qs}},
        MarkCase{"KnownTagsAreNotMarked",
                 u"[v3][s10][t0][m3][m55][d][p500][=diao4][x1][n2]好"_qs,
                 TextEncoding::Gbk,
                 {}},
        MarkCase{"TagValueOutOfRange",
                 u"[v11]好[x3][m50]"_qs,
                 TextEncoding::Gbk,
                 {u"0+5 tag out-of-range 0-10"_qs, u"6+4 tag out-of-range 0-1"_qs,
                  u"10+5 tag out-of-range 3, 51-55"_qs}},
        MarkCase{
            "TagWithUnknownLetter", u"[q1]"_qs, TextEncoding::Big5, {u"0+4 tag unknown-letter"_qs}},
        MarkCase{"TagWithBadValue",
                 u"【[v*]音量】[d1]"_qs,
                 TextEncoding::Gbk,
                 {u"1+4 tag bad-value 0-10"_qs, u"8+4 tag bad-value"_qs}},
        MarkCase{"TagNeverClosed",
                 u"好[v5 音量[s"_qs,
                 TextEncoding::Gbk,
                 {u"1+3 tag never-closed"_qs, u"7+2 tag never-closed"_qs}},
        MarkCase{"BracketsThatAreNoTagAreText", u"[注][Note][1][]"_qs, TextEncoding::Gbk, {}},
        MarkCase{"CharactersAfterATagAreStillJudged",
                 u"[v5]丂"_qs,
                 TextEncoding::Gb2312,
                 {u"4+1 lost 81 40"_qs}}),
    [](const testing::TestParamInfo<MarkCase>& row) { return std::string(row.param.name); });

// The marker's remembered verdicts give what a fresh judgement gives.
TEST(TextMarks, RepeatedCharactersAreMarkedAtEachPlace)
{
    // One marker serves both calls, so the second text meets characters that were already judged
    // in the first.
    ork::TextMarker marker(TextEncoding::Big5, builtCodeTable());
    const QList<ork::TextMark> first = marker.marks(u"酶们"_qs);
    const QList<ork::TextMark> again = marker.marks(u"a酶们酶"_qs);
    ASSERT_EQ(first.size(), 2);
    // An assertion, not an expectation, because the lines below index the list.
    ASSERT_EQ(again.size(), 3);
    EXPECT_EQ(again[0].start, 1);
    EXPECT_EQ(again[0].bytes, first[0].bytes);
    EXPECT_EQ(again[1].sentAs, first[1].sentAs);
    EXPECT_EQ(again[2].start, 3);
}

TEST(TextMarks, WithoutACodeTableOnlyTagsAreJudged)
{
    // With the table, 酶 is lost in Big5, as a row above shows; without it the character goes
    // unmarked, and the one mark left is the tag's.
    const QList<ork::TextMark> marks = ork::textMarks(u"酶[v11]"_qs, TextEncoding::Big5, nullptr);
    ASSERT_EQ(marks.size(), 1);
    EXPECT_EQ(marks[0].kind, MarkKind::MalformedTag);
}

// What the bench calls a malformed tag is what the chip reads as text.
TEST(TextMarks, TagBodiesAgreeWithTheChipModel)
{
    // Values on both sides of the limits, missing and non-numeric values, and leading zeros. No
    // verdicts are listed: the test asks for agreement, so a rule changed on one side alone fails
    // here.
    const char* bodies[] = {
        "v0",     "v10",    "v11", "v-1", "v",    "v*", "vx",   "s10",    "t11",    "m3", "m4",
        "m51",    "m55",    "m56", "m50", "f1",   "f2", "n2",   "n3",     "x0",     "x3", "i1",
        "r2",     "y1",     "z1",  "b1",  "b2",   "p0", "p500", "p65535", "p65536", "d",  "d1",
        "=diao4", "=xing2", "=a6", "=4",  "=Ab3", "q1", "a1",   "v00010", "v010"};
    for (const char* body : bodies) {
        const QString text = u'[' + QString::fromLatin1(body) + u']';
        // A new state for each body, so no tag read earlier can affect this one.
        ork::sim::VoiceState voice;
        const bool chipTookIt = !ork::sim::readTaggedText(text, voice).tags.isEmpty();
        EXPECT_EQ(ork::checkTagBody(QString::fromLatin1(body)) == TagFault::None, chipTookIt)
            << body;
    }
}

} // namespace
