/*
 * Checks the two steps from tagged text to voice settings. readTaggedText takes the bracketed tags
 * out, changes the VoiceState it is given and returns the remaining text in pieces, each with the
 * voice in force there. espeakParametersFor then turns such a state into volume, pitch, rate and a
 * voice name.
 */
#include "chip/espeakparameters.h"
#include "chip/voicetags.h"

#include <gtest/gtest.h>

using namespace ork::sim;

// QString belongs to the global namespace, and GoogleTest finds this printer only there.
static void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// The tags are listed in the order they are taken out, brackets included; a bracket that is no
// known tag stays in spoken.
struct TagCase {
    const char* name;
    const char16_t* text;
    const char16_t* spoken;
    QStringList tags;
};

class ChipTaggedText : public testing::TestWithParam<TagCase> {};

TEST_P(ChipTaggedText, KnownTagsAreTakenOutAndEverythingElseIsRead)
{
    VoiceState voice;
    const SpokenText spoken = readTaggedText(QString::fromUtf16(GetParam().text), voice);
    EXPECT_EQ(spoken.text, QString::fromUtf16(GetParam().spoken));
    EXPECT_EQ(spoken.tags, GetParam().tags);
}

// In "[v5 [[v5]] [" only the inner [v5] is a tag. The brackets around it stay, which leaves "[v5
// [] [".
INSTANTIATE_TEST_SUITE_P(
    Texts, ChipTaggedText,
    testing::Values(
        TagCase{"volumeAndReset", u"[v5]你好[d]", u"你好", {"[v5]", "[d]"}},
        TagCase{"twoDigitValue", u"[v10][s10][t10]快", u"快", {"[v10]", "[s10]", "[t10]"}},
        TagCase{"valueOutOfRangeIsText", u"[v11][n3][x2]", u"[v11][n3][x2]", {}},
        TagCase{
            "headingsWithStarsAreText", u"【[v*]音量[p100]调节】", u"【[v*]音量调节】", {"[p100]"}},
        TagCase{"speakers",
                u"[m3]甲[m51]乙[m55]丙[m50]丁",
                u"甲乙丙[m50]丁",
                {"[m3]", "[m51]", "[m55]"}},
        TagCase{
            "pinyinOfTheCharacterBefore", u"调[=diao4]子[=Diao4]", u"调子[=Diao4]", {"[=diao4]"}},
        TagCase{"readingRules",
                u"[n2][x1][i1][r1][y1][z1][b1][f0]文",
                u"文",
                {"[n2]", "[x1]", "[i1]", "[r1]", "[y1]", "[z1]", "[b1]", "[f0]"}},
        TagCase{"unknownLetterAndUpperCaseAreText", u"[q1][V5]", u"[q1][V5]", {}},
        TagCase{"unclosedAndNestedBrackets", u"[v5 [[v5]] [", u"[v5 [] [", {"[v5]"}},
        TagCase{"farAwayBracketClosesNothing", u"[p12345678901234]", u"[p12345678901234]", {}}),
    [](const testing::TestParamInfo<TagCase>& row) { return row.param.name; });

TEST(ChipVoiceState, ChangeTheVoiceInOrderAndResetPutsAllBack)
{
    VoiceState voice;
    const SpokenText spoken = readTaggedText(u"[v1][s0][t10][m54][n2]甲[p300][d]乙", voice);
    // The three pieces are 甲, the pause and 乙. Tags that only change the voice make no piece of
    // their own.
    ASSERT_EQ(spoken.pieces.size(), 3);
    EXPECT_EQ(spoken.pieces[0].text, QStringLiteral("甲"));
    EXPECT_EQ(spoken.pieces[0].voice.volume, 1);
    EXPECT_EQ(spoken.pieces[0].voice.speed, 0);
    EXPECT_EQ(spoken.pieces[0].voice.tone, 10);
    EXPECT_EQ(spoken.pieces[0].voice.speaker, 54);
    EXPECT_EQ(spoken.pieces[0].voice.numbers, 2);
    EXPECT_EQ(spoken.pieces[1].pause, SimTime(300));
    // [d] comes before 乙, so that piece is back at the defaults, and so is the caller's state at
    // the end.
    EXPECT_EQ(spoken.pieces[2].voice, VoiceState{});
    EXPECT_EQ(voice, VoiceState{});
}

TEST(EspeakParameters, EveryTagValueMapsIntoEspeaksRangesWithTheDefaultsInTheMiddle)
{
    const EspeakParameters normal = espeakParametersFor(VoiceState{});
    EXPECT_EQ(normal.volume, 100);
    EXPECT_EQ(normal.pitch, 50);
    EXPECT_EQ(normal.rate, 260);
    int lastRate = 0;
    for (int value = 0; value <= 10; ++value) {
        VoiceState voice;
        voice.volume = voice.speed = voice.tone = value;
        const EspeakParameters p = espeakParametersFor(voice);
        // The rate may stay level but not fall as the value rises, and 80 is its floor from the
        // first turn on.
        EXPECT_GE(p.rate, std::max(80, lastRate));
        EXPECT_LE(p.rate, 450);
        // The value 5 gives volume 100 and pitch 50, the same as the default voice above.
        EXPECT_EQ(p.volume, value * 20);
        EXPECT_EQ(p.pitch, value * 10);
        lastRate = p.rate;
    }
    QStringList voices;
    for (int speaker : {3, 51, 52, 53, 54, 55}) {
        VoiceState voice;
        voice.speaker = speaker;
        voices << espeakParametersFor(voice).voice;
    }
    voices.removeDuplicates();
    // Six are left only if no two speakers share a voice.
    EXPECT_EQ(voices.size(), 6);
}
