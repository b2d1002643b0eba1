/*
 * Checks how a long text is split into pieces that each fit a byte budget once encoded. The table
 * pins single rules on short texts: cut after the last sentence end that fits, else at the budget,
 * and keep a tag or a CR LF pair together where it fits. A long generated chapter then shows that
 * the pieces join up to the original and end at sentence ends. The last test slides tags across a
 * cut and has the simulated chip read the frames one after another, since a tag cut in two would
 * be spoken as text.
 */
#include "synthesis/frametexts.h"

#include "chip/voicetags.h"

#include <gtest/gtest.h>

namespace {

using ork::TextEncoding;

struct SplitCase {
    const char* name;
    // Ends at the first null character, as QString::fromUtf16 is given no length.
    const char16_t* text;
    TextEncoding encoding;
    // In bytes of the encoded text, not in characters: 10 holds five Chinese characters in GBK,
    // ten letters in GBK or Big5, but just five letters in UTF-16.
    int budget;
    QStringList pieces;
};

void PrintTo(const SplitCase& c, std::ostream* out)
{
    *out << c.name;
}

class SplitIntoFrameTexts : public testing::TestWithParam<SplitCase> {};

// In "一。二！三四五六" with a budget of 10, five characters would fit, but the last sentence end among
// them is ！, so the first piece stops there at 8 bytes. "一二三四五六七" has no end at all and is cut
// after five characters, at exactly 10 bytes.
TEST_P(SplitIntoFrameTexts, EndsEachFrameAtTheLastSentenceEndThatFits)
{
    const SplitCase& c = GetParam();
    EXPECT_EQ(ork::splitIntoFrameTexts(QString::fromUtf16(c.text), c.encoding, c.budget), c.pieces);
}

// Budgets of 10 bytes keep the cases readable: a Chinese character is 2 bytes in GBK.
INSTANTIATE_TEST_SUITE_P(
    Texts, SplitIntoFrameTexts,
    testing::Values(
        SplitCase{"empty", u"", TextEncoding::Gbk, 10, {}},
        SplitCase{"fitsWhole", u"合成。合成", TextEncoding::Gbk, 10, {u"合成。合成"_qs}},
        SplitCase{"fullStop",
                  u"一二。三四五六。",
                  TextEncoding::Gbk,
                  10,
                  {u"一二。"_qs, u"三四五六。"_qs}},
        SplitCase{"lastEndThatFitsWins",
                  u"一。二！三四五六",
                  TextEncoding::Gbk,
                  10,
                  {u"一。二！"_qs, u"三四五六"_qs}},
        SplitCase{
            "question", u"一二？三四五六", TextEncoding::Gbk, 10, {u"一二？"_qs, u"三四五六"_qs}},
        SplitCase{
            "semicolon", u"一二；三四五六", TextEncoding::Gbk, 10, {u"一二；"_qs, u"三四五六"_qs}},
        SplitCase{"endExactlyAtTheBudget",
                  u"一二三四。六",
                  TextEncoding::Gbk,
                  10,
                  {u"一二三四。"_qs, u"六"_qs}},
        SplitCase{"noEndCutsAtTheBudget",
                  u"一二三四五六七",
                  TextEncoding::Gbk,
                  10,
                  {u"一二三四五"_qs, u"六七"_qs}},
        SplitCase{"asciiFullStopIsNoEnd",
                  u"aaaa.bbbbbbb",
                  TextEncoding::Gbk,
                  10,
                  {u"aaaa.bbbbb"_qs, u"bb"_qs}},
        SplitCase{"lineBreak",
                  u"ab\r\ncdefghijk",
                  TextEncoding::Gbk,
                  10,
                  {u"ab\r\n"_qs, u"cdefghijk"_qs}},
        SplitCase{"lineBreakKeptWholeAtTheBudget",
                  u"abcdefghi\r\nj",
                  TextEncoding::Gbk,
                  10,
                  {u"abcdefghi"_qs, u"\r\nj"_qs}},
        SplitCase{"utf16CountsTwoPerCharacter",
                  u"abcdef",
                  TextEncoding::Utf16LittleEndian,
                  10,
                  {u"abcde"_qs, u"f"_qs}},
        SplitCase{"big5CountsSingleBytesOnce",
                  u"abcdefghijk",
                  TextEncoding::Big5,
                  10,
                  {u"abcdefghij"_qs, u"k"_qs}},
        SplitCase{"manyFrames",
                  u"一二。三四。五六。七八。",
                  TextEncoding::Gbk,
                  6,
                  {u"一二。"_qs, u"三四。"_qs, u"五六。"_qs, u"七八。"_qs}},
        SplitCase{"tagMovesWholeToTheNextFrame",
                  u"一二三四[v3]五",
                  TextEncoding::Gbk,
                  10,
                  {u"一二三四"_qs, u"[v3]五"_qs}},
        SplitCase{"farBracketIsNoTag",
                  u"aaaaaaaa[bcdefghijklmnop]",
                  TextEncoding::Gbk,
                  10,
                  {u"aaaaaaaa[b"_qs, u"cdefghijkl"_qs, u"mnop]"_qs}},
        SplitCase{"tagWiderThanTheBudgetIsCut",
                  u"[=zhuang1]",
                  TextEncoding::Gbk,
                  6,
                  {u"[=zhua"_qs, u"ng1]"_qs}},
        // Nothing more fits a budget below one character: the split stops there.
        SplitCase{"budgetBelowOneCharacter", u"a合b", TextEncoding::Gbk, 1, {u"a"_qs}}),
    [](const testing::TestParamInfo<SplitCase>& row) { return row.param.name; });

TEST(SplitIntoFrameTexts, ABookChapterComesBackWholeInFramesThatEachFit)
{
    QString chapter;
    for (int sentence = 0; sentence < 900; ++sentence) {
        // The repeat count runs from 0 to 36, so sentence lengths vary and the budget runs out at
        // changing places within a sentence.
        chapter += u"第%1句话"_qs.arg(sentence) + u"很长"_qs.repeated(sentence % 37);
        // The remainder takes the ends in turn. CR and LF fall to different sentences, so they do
        // not form a pair here.
        chapter += QStringView(u"。！？；\r\n，").at(sentence % 6);
    }
    for (const auto encoding : {TextEncoding::Gbk, TextEncoding::Utf16BigEndian}) {
        const QStringList pieces = ork::splitIntoFrameTexts(chapter, encoding, 4091);
        // Several pieces are needed, or the check of the piece ends below would have nothing to
        // look at.
        ASSERT_GT(pieces.size(), 3);
        // Nothing may be dropped, added or trimmed at a cut, line breaks included.
        EXPECT_EQ(pieces.join(QString()), chapter);
        for (const QString& piece : pieces)
            EXPECT_EQ(ork::cutToBudget(piece, encoding, 4091).length, piece.size());
        // Every frame but the last ends a sentence: the text is not cut mid-way.
        for (qsizetype i = 0; i + 1 < pieces.size(); ++i)
            EXPECT_TRUE(QStringView(u"。！？；\n").contains(pieces[i].back())) << i;
    }
}

// Where a tag starts, counted in characters from the place a budget of 20
// bytes forces the cut: from wholly before it to just after it.
class TagAroundACut : public testing::TestWithParam<int> {};

// For example, with offset -3 in GBK, [p500] starts at byte 17 and would end at 23, past the
// budget of 20. The first frame must then stop after the 17 letters and leave the whole tag to the
// next one.
TEST_P(TagAroundACut, EveryFrameHoldsOnlyWholeTags)
{
    const int budget = 20;
    for (const QString& tag :
         {u"[d]"_qs, u"[v3]"_qs, u"[v10]"_qs, u"[m51]"_qs, u"[p500]"_qs, u"[=diao4]"_qs}) {
        for (const auto encoding :
             {TextEncoding::Gbk, TextEncoding::Big5, TextEncoding::Utf16LittleEndian}) {
            // Single-byte filler before the tag puts its '[' at every byte position.
            const int perCharacter = encoding == TextEncoding::Utf16LittleEndian ? 2 : 1;
            // The budget is first turned into characters: the cut falls at 20 in GBK and Big5 but
            // at 10 in UTF-16, so the starts run from 11 to 22 and from 1 to 12.
            const int start = budget / perCharacter + GetParam();
            // The 16 Chinese characters after the tag take 32 bytes, more than one budget, so
            // there is a further cut behind the tag as well.
            const QString text = u"a"_qs.repeated(start) + tag + u"小各"_qs.repeated(8);
            SCOPED_TRACE(text.toStdString() + " in encoding " + std::to_string(int(encoding)));

            const QStringList frames = ork::splitIntoFrameTexts(text, encoding, budget);
            ASSERT_EQ(frames.join(QString()), text);
            // Shared by the frames of one text, so they are read as one continuing speech.
            ork::sim::VoiceState voice;
            QStringList tagsRead;
            for (const QString& frame : frames) {
                // A frame fits if cutting it to the same budget leaves its length as it was.
                EXPECT_EQ(ork::cutToBudget(frame, encoding, budget).length, frame.size())
                    << frame.toStdString();
                const ork::sim::SpokenText spoken = ork::sim::readTaggedText(frame, voice);
                tagsRead += spoken.tags;
                // The filler and the tail hold no brackets, so a bracket in the spoken text can
                // come only from a tag that was not read as one.
                EXPECT_FALSE(spoken.text.contains(u'[') || spoken.text.contains(u']'))
                    << "half a tag read as text: " << frame.toStdString();
            }
            // Exactly one tag, the one put in: neither lost at the cut nor read twice.
            EXPECT_EQ(tagsRead, QStringList{tag});
        }
    }
}

// The end of the range is left out, so the offsets are -9 to 2. The longest tag has 8 characters,
// so at -9 it still ends one character before the cut.
INSTANTIATE_TEST_SUITE_P(Offsets, TagAroundACut, testing::Range(-9, 3),
                         [](const testing::TestParamInfo<int>& row) {
                             // A minus sign is not allowed in a gtest name, so -9 becomes
                             // "before9" and 0 becomes "after0".
                             return (row.param < 0 ? "before" : "after") +
                                    std::to_string(std::abs(row.param));
                         });

} // namespace
