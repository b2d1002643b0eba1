#include "core/logannouncer.h"
#include "core/worklogsettings.h"
#include "protocol/commandframe.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ork;
using namespace std::chrono_literals;

namespace {

QByteArray synthesisFrame(QByteArrayView text)
{
    QByteArray parameters(1, '\x01');
    parameters += text;
    return commandFrame(CommandCode::Synthesis, parameters);
}

// A LogAnnouncer on a clock the test moves.
struct Announcing {
    std::chrono::milliseconds now{1000};
    LogAnnouncer announcer{[this] { return now; }};

    // Moves the clock to when the next announcement is due and takes it.
    QString next()
    {
        const auto due = announcer.due();
        if (!due)
            return {};
        now += *due;
        return announcer.take();
    }
};

// How many items an announcement stands for: those said in full and those counted.
int itemsIn(const QString& text)
{
    static const QRegularExpression counted(QStringLiteral("又有 (\\d+) (帧|行)(、(\\d+) 行)?"));
    const QRegularExpressionMatch match = counted.match(text);
    if (!match.hasMatch())
        return int(text.count(u'。')) + 1;
    return 1 + match.captured(1).toInt() + match.captured(4).toInt();
}

} // namespace

TEST(SpokenFrame, SaysTheKindAndLengthNeverTheBytes)
{
    const struct {
        QByteArray frame;
        const char* spoken;
    } cases[] = {
        {synthesisFrame("\xBA\xCF\xB3\xC9"), "合成帧，9 字节"},
        {controlFrame(CommandCode::Stop), "停止帧，4 字节"},
        {controlFrame(CommandCode::StatusQuery), "查询帧，4 字节"},
        {controlFrame(CommandCode::WakeUp), "唤醒帧，4 字节"},
        {commandFrame(CommandCode::CachePlay, QByteArray(1, '\x02')), "缓存播放帧，5 字节"},
        // What a bar sends: its tag alone.
        {synthesisFrame("[v10]"), "标记帧，10 字节"},
        {synthesisFrame("[v3][s8]"), "标记帧，13 字节"},
        {synthesisFrame("[v3]\xBA\xCF"), "合成帧，11 字节"},
        // The hex box sends anything.
        {QByteArray::fromHex("FD000199"), "4 字节"},
        {QByteArray::fromHex("0102"), "2 字节"},
        {QByteArray::fromHex("FD00"), "2 字节"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(spokenFrame(c.frame).toStdString(), c.spoken) << c.frame.toHex().toStdString();
}

TEST(SpokenLine, LeavesOffTheArrowsAndCutsALongLine)
{
    EXPECT_EQ(spokenLine(u"<---- 返回：41  接收成功").toStdString(), "返回：41  接收成功");
    EXPECT_EQ(spokenLine(u"  串口连接已断开  ").toStdString(), "串口连接已断开");
    const QString longLine = QString(200, u'合');
    EXPECT_EQ(spokenLine(longLine), QString(80, u'合') + u'…');
    // Never between the halves of a character outside the BMP.
    QString astral = QString(79, u'a') + QString::fromUcs4(U"\U00020000") + QStringLiteral("bb");
    EXPECT_EQ(spokenLine(astral), QString(79, u'a') + u'…');
}

TEST(LogAnnouncer, SaysTheFirstItemAtOnceAndWhatOneHandlerWritesTogether)
{
    Announcing a;
    EXPECT_FALSE(a.announcer.due());
    // 合成 on a closed port: the echo, then the line that it did not go out.
    a.announcer.addFrame(synthesisFrame("\xBA\xCF"));
    a.announcer.addLines(u"串口未打开（COM1 没有串口设备），数据帧没有发出", LineWeight::Problem);
    EXPECT_EQ(a.announcer.due(), 0ms);
    EXPECT_EQ(a.announcer.take().toStdString(),
              "合成帧，7 字节。串口未打开（COM1 没有串口设备），数据帧没有发出");
    EXPECT_FALSE(a.announcer.due());

    // The next one waits at least half a second, and as long as the last took to speak.
    a.announcer.addLines(u"<---- 返回：41  接收成功\r\n", LineWeight::Report);
    const auto wait = a.announcer.due();
    ASSERT_TRUE(wait);
    EXPECT_GE(*wait, LogAnnouncer::minimumGap);
    EXPECT_GE(*wait,
              speakingTime(u"合成帧，7 字节。串口未打开（COM1 没有串口设备），数据帧没有发出"));
    EXPECT_LT(*wait, 10s);
    a.now += *wait - 1ms;
    EXPECT_TRUE(a.announcer.take().isEmpty());
    a.now += 1ms;
    EXPECT_EQ(a.announcer.take().toStdString(), "返回：41  接收成功");
}

TEST(LogAnnouncer, AFloodOfAnswersIsSummedUpNeverQueued)
{
    Announcing a;
    QStringList said;
    QList<std::chrono::milliseconds> times;
    // 1000 answers, one each 2 ms; the window takes each announcement when due.
    for (int i = 0; i < 1000; ++i) {
        a.announcer.addLines(i % 2 ? u"<---- 返回：4F  芯片空闲\r\n"
                                   : u"<---- 返回：41  接收成功\r\n",
                             LineWeight::Report);
        if (a.announcer.due() == 0ms) {
            said << a.announcer.take();
            times << a.now;
        }
        a.now += 2ms;
    }
    // What waits at the end is said once, soon.
    const std::chrono::milliseconds floodEnd = a.now;
    while (a.announcer.due()) {
        said << a.next();
        times << a.now;
    }
    EXPECT_LE(times.back() - floodEnd, 5s);
    ASSERT_GE(said.size(), 2);
    // At most one each half second over the two seconds of the flood.
    EXPECT_LE(said.size(), 5) << said.join(u'\n').toStdString();
    for (qsizetype i = 1; i < times.size(); ++i)
        EXPECT_GE(times[i] - times[i - 1], LogAnnouncer::minimumGap);
    // Every answer is accounted for, and the summary ends with the latest.
    int items = 0;
    for (const QString& text : said)
        items += itemsIn(text);
    EXPECT_EQ(items, 1000) << said.join(u'\n').toStdString();
    EXPECT_TRUE(said.back().endsWith(QStringLiteral("，最后：返回：4F  芯片空闲")))
        << said.back().toStdString();
    EXPECT_TRUE(said.back().contains(QStringLiteral("又有 "))) << said.back().toStdString();
}

TEST(LogAnnouncer, AProblemInAFloodIsNamedInItsSummary)
{
    Announcing a;
    a.announcer.addLines(u"<---- 返回：41  接收成功", LineWeight::Report);
    a.announcer.take();
    a.announcer.addFrame(controlFrame(CommandCode::Stop));
    a.announcer.addLines(u"串口连接已断开，后续数据帧不会发出，请重新选择端口",
                         LineWeight::Problem);
    // One pasted text of many lines comes in one call.
    QString answers;
    for (int i = 0; i < 50; ++i)
        answers += QStringLiteral("<---- 返回：4F  芯片空闲\r\n");
    a.announcer.addLines(answers, LineWeight::Report);
    EXPECT_EQ(
        a.next().toStdString(),
        "停止帧，4 字节。又有 51 行，其中：串口连接已断开，后续数据帧不会发出，请重新选择端口");
}

TEST(LogAnnouncer, AKeyCutsTheWaitForALongAnnouncementShort)
{
    Announcing a;
    a.announcer.addLines(QString(60, u'长'), LineWeight::Report);
    a.announcer.take();
    a.announcer.addFrame(controlFrame(CommandCode::Stop));
    EXPECT_GT(*a.announcer.due(), 5s);
    // The reader stopped speaking at the key: half a second from the last is enough.
    a.now += 100ms;
    a.announcer.speechCutShort();
    EXPECT_EQ(a.announcer.due(), LogAnnouncer::minimumGap - 100ms);
    EXPECT_EQ(a.next().toStdString(), "停止帧，4 字节");
}

TEST(LogAnnouncer, SaysOnlyTheLatestProgressAtItsOwnPace)
{
    Announcing a;
    a.announcer.setProgress(QStringLiteral("还剩 4000 字节"));
    EXPECT_EQ(a.next().toStdString(), "还剩 4000 字节");
    const std::chrono::milliseconds firstSaid = a.now;
    for (int left = 3900; left >= 3000; left -= 100) {
        a.now += 100ms;
        a.announcer.setProgress(QStringLiteral("还剩 %1 字节").arg(left));
    }
    // A line does not wait for the progress' pace; the progress does.
    a.announcer.addLines(u"<---- 返回：41  接收成功", LineWeight::Report);
    EXPECT_EQ(a.next().toStdString(), "返回：41  接收成功");
    EXPECT_EQ(a.next().toStdString(), "还剩 3000 字节");
    EXPECT_EQ(a.now - firstSaid, LogAnnouncer::progressGap);
    // Ended: what waits of it is not said.
    a.announcer.setProgress(QStringLiteral("还剩 10 字节"));
    a.announcer.endProgress();
    EXPECT_FALSE(a.announcer.due());
    // Switched off: nothing that waits is said.
    a.announcer.addLines(u"<---- 返回：41  接收成功", LineWeight::Report);
    a.announcer.setProgress(QStringLiteral("还剩 10 字节"));
    a.announcer.discard();
    EXPECT_FALSE(a.announcer.due());
}

TEST(WorkLogSettings, KeepsTheAnnounceSwitchOnlyOnceChosen)
{
    QTemporaryDir scratch;
    const QString file = scratch.filePath(QStringLiteral("ork7350-bench.ini"));
    const WorkLogSettings settings(file);
    EXPECT_EQ(settings.load().announce, std::nullopt);
    for (const bool on : {false, true}) {
        WorkLogSwitches switches;
        switches.announce = on;
        ASSERT_TRUE(settings.save(switches));
        EXPECT_EQ(settings.load(), switches);
    }
    ASSERT_TRUE(settings.save(WorkLogSwitches{}));
    EXPECT_EQ(settings.load().announce, std::nullopt);
    QFile edited(file);
    ASSERT_TRUE(edited.open(QIODevice::WriteOnly));
    edited.write("[worklog]\nannounce=yes please\n");
    edited.close();
    EXPECT_EQ(settings.load().announce, std::nullopt);
}
