/*
 * Drives a simulated speech chip with raw byte frames and compares its answers, its deadlines and
 * the events it reports. Time enters only as an argument: send feeds bytes at the current time and
 * at moves the clock, so nothing waits in real time. In the answers, 4A follows power-up, 41
 * accepts a frame, 45 refuses one, 4E means busy and 4F idle; 4F also comes unasked when speech
 * ends. The recorder keeps what the chip tells its observer, such as decoded text and faults.
 */
#include "chip/chipmodel.h"
#include "chip/eventtext.h"
#include "support/testbytes.h"

#include <QStringEncoder>

#include <gtest/gtest.h>

using namespace ork::sim;
using namespace std::chrono_literals;

// googletest finds PrintTo by argument-dependent lookup and the Qt types live in the global
// namespace, so both overloads must stay outside the unnamed namespace below.
static void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
static void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    *os << '"' << bytes.toStdString() << '"';
}

namespace {

// QByteArray::fromHex skips characters that are not hex digits, so spaces in the frames below only
// group bytes.
QByteArray fromHex(const char* text)
{
    return QByteArray::fromHex(text);
}

// The length goes high byte first and counts the command and parameters, not the three bytes
// before them: 601 parameter bytes give 602, sent as 02 5A.
QByteArray frameOf(quint8 command, QByteArrayView parameters)
{
    QByteArray f;
    const qsizetype length = parameters.size() + 1;
    f.append(char(0xFD))
        .append(char(length >> 8))
        .append(char(length & 0xFF))
        .append(char(command));
    f.append(parameters);
    return f;
}

// encodingCode only fills the first parameter byte; the text is encoded as GBK, which the default
// code 1 announces.
QByteArray synthesis(const QString& text, quint8 encodingCode = 1)
{
    QStringEncoder gbk("GBK");
    return frameOf(0x01, QByteArray(1, char(encodingCode)) + QByteArray(gbk.encode(text)));
}

class Recorder final : public ChipObserver {
public:
    void reported(const BoardEvent& event) override { events.append(event); }
    void speechStarted(const Utterance& u) override
    {
        calls << "start:" + QString::number(u.duration.count());
    }
    void speechPaused() override { calls << "pause"; }
    void speechResumed() override { calls << "resume"; }
    void speechStopped() override { calls << "stop"; }
    QList<BoardEvent> events;
    QStringList calls;
};

// The chip on a clock the test moves by hand.
class Chip : public testing::Test {
protected:
    // Each fixture test starts powered up at time 0. That power-up is event 0 in the recorder, so
    // last() has an element from the start.
    Chip() { model.powerUp(0ms); }
    QString send(const QByteArray& bytes) { return hex(model.receive(bytes, now)); }
    // time is absolute, not a step; the result is what the chip sent unasked up to then.
    QString at(SimTime time)
    {
        now = time;
        return hex(model.advanceTo(now));
    }
    const BoardEvent& last() const { return recorder.events.last(); }

    Recorder recorder;
    ChipModel model{&recorder};
    SimTime now{0};
};

} // namespace

TEST(ChipPowerUp, SaysInitialisedOnceAndStartsIdleAwakeAndEmpty)
{
    ChipModel model;
    EXPECT_EQ(model.powerUp(0ms), fromHex("4A"));
    EXPECT_FALSE(model.isSpeaking());
    EXPECT_FALSE(model.isAsleep());
    EXPECT_EQ(model.voice(), VoiceState{});
    EXPECT_TRUE(model.cachedText().isEmpty());
    EXPECT_EQ(model.nextDeadline(), std::nullopt);
}

// name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores. frame and answer are hex.
struct CommandCase {
    const char* name;
    const char* frame;
    const char* answer;
};

class EveryCommandOnAnIdleChip : public Chip, public testing::WithParamInterface<CommandCase> {};

TEST_P(EveryCommandOnAnIdleChip, IsAnsweredAsTheCommandTableImplies)
{
    EXPECT_EQ(send(fromHex(GetParam().frame)), QString::fromLatin1(GetParam().answer));
}

// In the cache play parameter the high half is the repeat count and the low half the encoding: 11
// is one pass in encoding 1, and 01 is refused for zero repeats. Cache sections run from 0 to 15,
// so 10 hex fails. UTF-16 text needs an even byte count, and 41 00 08 has three. Length 0FFE is
// 4094, one over the limit, and is refused without waiting for those bytes.
INSTANTIATE_TEST_SUITE_P(
    Frames, EveryCommandOnAnIdleChip,
    testing::Values(CommandCase{"stop", "FD000102", "41"}, CommandCase{"pause", "FD000103", "41"},
                    CommandCase{"resume", "FD000104", "41"},
                    CommandCase{"query", "FD000121", "41 4F"},
                    CommandCase{"sleep", "FD000122", "41"}, CommandCase{"wakeUp", "FD0001FF", "41"},
                    CommandCase{"synthesis", "FD0007010141BACFB3C9", "41"},
                    CommandCase{"tagAloneSaysNothingSoIsIdleAtOnce", "FD000601015B76335D", "41 4F"},
                    CommandCase{"cacheStore", "FD00063100BACFB3C9", "41"},
                    CommandCase{"cachePlayWithNothingStored", "FD00023211", "45"},
                    // Malformed parameters.
                    CommandCase{"stopWithAParameter", "FD00020200", "45"},
                    CommandCase{"queryWithAParameter", "FD00022101", "45"},
                    CommandCase{"synthesisWithoutEncoding", "FD000101", "45"},
                    CommandCase{"synthesisWithoutText", "FD00020101", "45"},
                    CommandCase{"synthesisEncoding5", "FD0004010541424344", "45"},
                    CommandCase{"synthesisOddUtf16", "FD00050103410008", "45"},
                    CommandCase{"cacheStoreSection16", "FD00043110BACF", "45"},
                    CommandCase{"cacheStoreWithoutText", "FD00023100", "45"},
                    CommandCase{"cachePlayTwoBytes", "FD0003321100", "45"},
                    CommandCase{"cachePlayRepeat0", "FD00023201", "45"},
                    // Faults of the frame itself.
                    CommandCase{"unknownCommand", "FD000199", "45"},
                    CommandCase{"wrongHeader", "FE000102", "45"},
                    CommandCase{"lengthOver4093", "FD0FFE01", "45"}),
    [](const testing::TestParamInfo<CommandCase>& row) { return row.param.name; });

TEST_F(Chip, AfterARefusedFrameItResynchronisesOnTheNextHeader)
{
    // Junk, a frame with a bad parameter and the junk after it: two faults, then the query.
    EXPECT_EQ(send(fromHex("0102 FD00020200 0304 FD000121")), "45 45 41 4F");
    EXPECT_EQ(recorder.events.at(1).kind, BoardEvent::Kind::BadFrame);
    EXPECT_EQ(recorder.events.at(2).kind, BoardEvent::Kind::BadFrame);
    EXPECT_EQ(last().command, 0x21);
}

TEST_F(Chip, AnswersAreTheSameWhereverTheStreamIsCut)
{
    // Time stands still here, so speech is in progress at both queries and each gets 4E. The stray
    // 77 costs one 45.
    const QByteArray stream = fromHex("FD000102 FD0007010141BACFB3C9 77 FD000121 FD00063100BACFB3C9"
                                      "FD00023211 FD000199 FD000121");
    const QByteArray whole = ChipModel().receive(stream, 0ms);
    EXPECT_EQ(whole, fromHex("41 41 45 41 4E 41 41 45 41 4E"));
    // Both parts hold at least one byte. A frame split between calls must be kept until its rest
    // arrives, without an early answer.
    for (qsizetype cut = 1; cut < stream.size(); ++cut) {
        ChipModel freshModel;
        QByteArray answers = freshModel.receive(stream.first(cut), 0ms);
        answers += freshModel.receive(stream.sliced(cut), 0ms);
        EXPECT_EQ(answers, whole) << "cut at " << cut;
    }
}

struct TimingCase {
    const char* name;
    const char16_t* text;
    int milliseconds;
};

class SpeakingTime : public Chip, public testing::WithParamInterface<TimingCase> {};

TEST_P(SpeakingTime, FollowsTextLengthSpeedAndPauses)
{
    EXPECT_EQ(send(synthesis(QString::fromUtf16(GetParam().text))), "41");
    const SimTime end(GetParam().milliseconds);
    EXPECT_EQ(model.nextDeadline(), end);
    EXPECT_EQ(at(end - 1ms), "");
    EXPECT_EQ(send(fromHex("FD000121")), "41 4E");
    EXPECT_EQ(at(end), "4F");
    EXPECT_EQ(send(fromHex("FD000121")), "41 4F");
    EXPECT_EQ(at(end + 1h), "");
}

// A character takes 250 ms by default, 500 after [s0] and 125 after [s10]. [p300] adds silence:
// 250 + 300 + 250 = 800. [d] restores the default from that point, so its row is 500 + 250 = 750.
// Spaces and line breaks take no time. [v*] is no valid tag, so its four characters are read:
// 1000.
INSTANTIATE_TEST_SUITE_P(Texts, SpeakingTime,
                         testing::Values(TimingCase{"twoCharacters", u"合成", 500},
                                         TimingCase{"blanksTakeNoTime", u"  合 成\r\n", 500},
                                         TimingCase{"slowest", u"[s0]合成", 1000},
                                         TimingCase{"fastest", u"[s10]合成", 250},
                                         TimingCase{"pauseTag", u"合[p300]成", 800},
                                         TimingCase{"resetMidText", u"[s0]合[d]成", 750},
                                         TimingCase{"bracketThatIsNoTagIsRead", u"[v*]", 1000},
                                         TimingCase{"lettersAndDigits", u"ORK7350", 1750}),
                         [](const testing::TestParamInfo<TimingCase>& row) {
                             return row.param.name;
                         });

TEST_F(Chip, AFasterPaceScalesEverySpeakingTimeButNeverToNothing)
{
    struct PacedCase {
        double charactersPerSecond;
        const char16_t* text;
        int milliseconds;
    };
    // Durations scale by 4 over the pace: the pause row lasts 800 ms naturally, so 400 characters
    // per second makes it 8. At 1e9 the scaled time is far below 1 ms, and the minimum of 1 ms
    // applies.
    const PacedCase cases[] = {
        {4, u"合成", 500},       // the natural pace
        {40, u"合成", 50},       // ten times as fast
        {2, u"合成", 1000},      // half as fast
        {400, u"合[p300]成", 8}, // pauses scale too
        {400, u"[s0]合成", 10},  // and a tag's speed
        {1e9, u"合", 1},         // still speaks: 41, then 4F a moment later
    };
    for (const PacedCase& paced : cases) {
        ChipModel chip;
        // Set before powerUp, which must not reset it.
        chip.setCharactersPerSecond(paced.charactersPerSecond);
        chip.powerUp(0ms);
        EXPECT_EQ(hex(chip.receive(synthesis(QString::fromUtf16(paced.text)), 0ms)), "41")
            << paced.charactersPerSecond;
        EXPECT_EQ(chip.nextDeadline(), SimTime(paced.milliseconds)) << paced.charactersPerSecond;
        EXPECT_EQ(hex(chip.advanceTo(SimTime(paced.milliseconds))), "4F");
    }
    // Tags alone still take no time at all.
    model.setCharactersPerSecond(400);
    EXPECT_EQ(send(synthesis(QStringLiteral("[v3]"))), "41 4F");
}

TEST_F(Chip, VoiceTagsSentAloneApplyToLaterTextsUntilReset)
{
    EXPECT_EQ(send(synthesis(QStringLiteral("[s0][v1]"))), "41 4F");
    EXPECT_EQ(model.voice().volume, 1);
    send(synthesis(QStringLiteral("合成")));
    EXPECT_EQ(model.nextDeadline(), 1000ms);
    send(synthesis(QStringLiteral("[d]")));
    EXPECT_EQ(model.voice(), VoiceState{});
}

TEST_F(Chip, PauseHoldsTheTimeAndResumeGoesOnWhereItStopped)
{
    send(synthesis(QStringLiteral("合成"))); // 500 ms
    at(200ms);
    EXPECT_EQ(send(fromHex("FD000103")), "41");
    EXPECT_TRUE(model.isPaused());
    EXPECT_EQ(model.nextDeadline(), std::nullopt);
    EXPECT_EQ(at(10s), "");
    EXPECT_EQ(send(fromHex("FD000121")), "41 4E");
    EXPECT_EQ(send(fromHex("FD000104")), "41");
    // 200 of the 500 ms had passed before the pause, so 300 remain, counted from the resume at 10
    // s.
    EXPECT_EQ(at(10s + 299ms), "");
    EXPECT_EQ(at(10s + 300ms), "4F");
    // Speech that runs to its natural end adds no stop call, unlike speech that is stopped or
    // replaced.
    EXPECT_EQ(recorder.calls, (QStringList{"start:500", "pause", "resume"}));
}

TEST_F(Chip, StopEndsSpeechAtOnceAndANewTextReplacesTheOldOne)
{
    send(synthesis(QStringLiteral("合成")));
    at(100ms);
    send(synthesis(QStringLiteral("你好世界"))); // 1000 ms from 100
    // The replaced text would have ended at 500 ms; its deadline must go with it.
    EXPECT_EQ(at(600ms), "");
    EXPECT_EQ(at(1100ms), "4F");

    send(synthesis(QStringLiteral("合成")));
    EXPECT_EQ(send(fromHex("FD000102")), "41 4F");
    EXPECT_EQ(at(1h), "");
    EXPECT_EQ(recorder.calls,
              (QStringList{"start:500", "stop", "start:1000", "start:500", "stop"}));
}

TEST_F(Chip, AsleepItAnswersNothingButWakeUp)
{
    send(synthesis(QStringLiteral("合成")));
    EXPECT_EQ(send(fromHex("FD000122")), "41 4F");
    EXPECT_TRUE(model.isAsleep());
    // Commands, text, junk and bad frames alike go unanswered.
    EXPECT_EQ(send(fromHex("FD000121 FD000102 FD0007010141BACFB3C9 1234 FD000199 FD00020200")), "");
    EXPECT_FALSE(model.isSpeaking());
    // The last input was a malformed frame, yet asleep it is recorded as ignored, not as a bad
    // frame.
    EXPECT_EQ(last().kind, BoardEvent::Kind::IgnoredAsleep);
    EXPECT_EQ(send(fromHex("FD00020200")), ""); // no wake-up with a parameter either
    EXPECT_EQ(send(fromHex("FD0001FF")), "41");
    EXPECT_FALSE(model.isAsleep());
    // The text sent during sleep was dropped, not queued, so the chip wakes up idle.
    EXPECT_EQ(send(fromHex("FD000121")), "41 4F");
}

TEST_F(Chip, AFrameWhoseRestNeverComesIsRefusedAfterTheGap)
{
    // Length 0010 hex is 16, so with the three leading bytes the frame needs 19, and 4 have come.
    EXPECT_EQ(send(fromHex("FD001001")), "");
    EXPECT_EQ(model.nextDeadline(), ChipModel::frameGapLimit);
    at(900ms);
    EXPECT_EQ(send(fromHex("01")), ""); // a byte restarts the wait
    // The wait restarted at 900 ms, so the 1000 ms limit falls at 1900.
    EXPECT_EQ(at(1899ms), "");
    EXPECT_EQ(at(1900ms), "45");
    EXPECT_EQ(last().problem, QStringLiteral("only 5 of 19 bytes came, then nothing for 1000 ms"));
    EXPECT_EQ(send(fromHex("4142 FD000121")), "41 4F"); // the rest, late, is skipped silently
}

TEST_F(Chip, TheLongestFrameInTwoWritesIsOneUtterance)
{
    // The text, encoding and command bytes add up to 4093, the largest length accepted; three
    // leading bytes make 4096.
    QByteArray longest = synthesis(QString(4091, QLatin1Char('a')));
    ASSERT_EQ(longest.size(), 4096);
    EXPECT_EQ(send(longest.first(2000)), "");
    EXPECT_EQ(send(longest.sliced(2000)), "41");
    EXPECT_EQ(last().text.size(), 4091);
    EXPECT_EQ(model.nextDeadline(), 4091 * 250ms);
}

TEST_F(Chip, CachePlayReadsWhatWasStoredInThePlayedEncodingAndRepeats)
{
    // 合成 in UTF-16LE stored in section 2, then A in section 0: played in section order.
    EXPECT_EQ(send(fromHex("FD0006310208541062")), "41");
    EXPECT_EQ(send(fromHex("FD0004310041 00")), "41");
    // The empty section 1 between them leaves no gap.
    EXPECT_EQ(model.cachedText(), fromHex("4100 08541062"));
    EXPECT_EQ(send(fromHex("FD00023233")), "41"); // 3 repeats, UTF-16LE
    EXPECT_EQ(last().text, QStringLiteral("A合成"));
    EXPECT_EQ(last().repeats, 3);
    EXPECT_EQ(model.nextDeadline(), 3 * 3 * 250ms);
    // The same bytes played as GBK are something else, and not converted.
    EXPECT_EQ(send(fromHex("FD00023211")), "41");
    EXPECT_NE(last().text, QStringLiteral("A合成"));
}

TEST_F(Chip, CacheStoreSpansSectionsAndRefusesWhatDoesNotFit)
{
    // A section holds 256 bytes, so 600 bytes from section 1 fill 1 and 2 and leave 88 in section
    // 3.
    const QByteArray text(600, 'a');
    EXPECT_EQ(send(frameOf(0x31, QByteArray(1, 1) + text)), "41");
    EXPECT_EQ(model.cachedText(), text);
    EXPECT_EQ(send(frameOf(0x31, QByteArray(1, 15) + QByteArray(256, 'b'))), "41");
    EXPECT_EQ(send(frameOf(0x31, QByteArray(1, 15) + QByteArray(257, 'c'))), "45");
    // The refused store wrote nothing: section 15 still holds the b bytes.
    EXPECT_EQ(model.cachedText(), text + QByteArray(256, 'b'));
    // The most text one frame can carry. It puts 251 bytes into section 15, and the 5 b bytes
    // beyond them must not survive.
    EXPECT_EQ(send(frameOf(0x31, QByteArray(1, 0) + QByteArray(4096 - 5, 'd'))), "41");
    // A store replaces the whole of every section it reaches.
    EXPECT_EQ(model.cachedText(), QByteArray(4091, 'd'));
}

struct EncodingCase {
    const char* name;
    quint8 code;
    const char* bytes;
};

class FiveEncodings : public Chip, public testing::WithParamInterface<EncodingCase> {};

TEST_P(FiveEncodings, DecodeToTheSameText)
{
    const QByteArray frame =
        frameOf(0x01, QByteArray(1, char(GetParam().code)) + fromHex(GetParam().bytes));
    EXPECT_EQ(send(frame), "41");
    EXPECT_EQ(last().encoding, GetParam().code);
    // chopped(4) drops [v5] from the literal: a tag is taken out of the text and listed in tags.
    EXPECT_EQ(last().text, QStringLiteral("A合成[v5]").chopped(4));
    EXPECT_EQ(last().tags, QStringList{QStringLiteral("[v5]")});
    EXPECT_TRUE(last().textClean);
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, FiveEncodings,
    testing::Values(EncodingCase{"gb2312", 0, "41BACFB3C95B76355D"},
                    EncodingCase{"gbk", 1, "41BACFB3C95B76355D"},
                    EncodingCase{"big5", 2, "41A658A6A85B76355D"},
                    EncodingCase{"utf16le", 3, "410008541062 5B00760035005D00"},
                    EncodingCase{"utf16be", 4, "004154086210005B0076 0035005D"}),
    [](const testing::TestParamInfo<EncodingCase>& row) { return row.param.name; });

TEST_F(Chip, UndecodableBytesAreSpokenAsNothingAndMarked)
{
    EXPECT_EQ(send(fromHex("FD000501014142BA")), "41"); // a lead byte cut off at the end
    EXPECT_FALSE(last().textClean);
    EXPECT_EQ(send(fromHex("FD0006010300D84100")), "41"); // a lone surrogate, then A
    EXPECT_FALSE(last().textClean);
    EXPECT_EQ(last().text, QStringLiteral("\uFFFDA"));
    // The replacement character stays in the text but takes no time; only A counts.
    EXPECT_EQ(model.nextDeadline(), 250ms);
}

TEST(BoardLog, OneReadableLinePerFrame)
{
    Recorder recorder;
    ChipModel model(&recorder);
    model.powerUp(0ms);
    // Four characters are read, the quote included; CR and LF take no time, hence 1.000 s.
    model.receive(fromHex("FD000E010141BACFB3C95B76335D0D0A22"), 1250ms);
    // The speech begun at 1.250 s has 250 ms left and the bad frame does not end it, so sleep
    // answers 41 4F.
    model.receive(fromHex("FD00020200 FD000122 FD000121"), 2000ms);
    model.receive(fromHex("FD00063103BACFB3C9"), 3000ms);
    QStringList lines;
    for (const BoardEvent& event : recorder.events)
        lines << eventLine(event);
    // Line breaks and quotes in the text are escaped, which keeps each event on one line.
    EXPECT_EQ(lines,
              (QStringList{
                  "    0.000  power-up -> 4A",
                  "    1.250  synthesis GBK \"A合成\\r\\n\\\"\", tags [v3], speaks 1.000 s -> 41",
                  "    2.000  bad frame (stop, 5 bytes): stop takes no parameters, got 1 "
                  "bytes -> 45",
                  "    2.000  sleep -> 41 4F",
                  "    2.000  asleep, ignored: status query (4 bytes) -> no answer",
                  "    3.000  asleep, ignored: cache store (9 bytes) -> no answer",
              }));
}
