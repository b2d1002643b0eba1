#include "bench/announcer.h"
#include "support/benchwindow.h"
#include "support/memoryfigures.h"
#include "support/ptypair.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <cstdio>

using namespace std::chrono_literals;

namespace {

const QByteArray stopFrame("\xFD\x00\x01\x02", 4);
constexpr int synthesisClicks = 10;
// Half as fast again as 115200 bit/s carries (ten bits a byte): the pty's own
// 18 kB the bench can't see drain too within the wait's margin.
constexpr double readerBytesPerSecond = 1.5 * 11520;

// The board's end of the line, reading no faster than the line carries.
class SlowReader {
public:
    explicit SlowReader(PtyPair& pty, double bytesPerSecond) : pty_(pty), rate_(bytesPerSecond)
    {
        QObject::connect(&tick_, &QTimer::timeout, [this] { readDue(); });
        clock_.start();
        tick_.start(10);
    }
    QByteArray received;

private:
    void readDue()
    {
        const qint64 due = qint64(rate_ * double(clock_.elapsed()) / 1000) - received.size();
        if (due <= 0)
            return;
        QByteArray chunk(due, '\0');
        const ssize_t n = ::read(pty_.masterDescriptor(), chunk.data(), size_t(due));
        if (n > 0)
            received.append(chunk.first(n));
    }

    PtyPair& pty_;
    double rate_;
    QElapsedTimer clock_;
    QTimer tick_;
};

// 波特率 entries.
constexpr int speed9600 = 1;
constexpr int speed115200 = 3;

// Demonstration text 2, 合成 clicked ten times: ten frames of 4,095 bytes
// queued at once, far more than the line takes in a moment.
QByteArray queueTenSynthesisFrames(BenchWindow& bench, int speedEntry = speed115200)
{
    bench.window->chooseEntry(bench.control<QComboBox>("Combo2"), speedEntry);
    bench.click("Command3");
    const int echoedBefore = int(bench.log().count(QStringLiteral("发出一帧")));
    for (int i = 0; i < synthesisClicks; ++i)
        bench.click("Command6");
    [&] {
        QCOMPARE(bench.log().count(QStringLiteral("发出一帧")) - echoedBefore, synthesisClicks);
    }();
    // The echo's byte line is the frame.
    const QString log = bench.log();
    const qsizetype at = log.lastIndexOf(QStringLiteral("----> ")) + 6;
    const QByteArray frame =
        QByteArray::fromHex(log.sliced(at, log.indexOf(QLatin1Char('\r'), at) - at).toLatin1());
    return frame.repeated(synthesisClicks);
}

void printDelivered(const char* what, qint64 delivered, qint64 queued)
{
    std::printf("%s: %lld of %lld queued bytes delivered\n", what, qlonglong(delivered),
                qlonglong(queued));
}

} // namespace

// A far end that floods, reads slowly or not at all, and an operator who
// re-chooses the port or closes the window with frames still queued.
class HostileFarEndTest : public QObject {
    Q_OBJECT
private slots:
    void bytesHeldWhileAnswersAreNotReadStayBounded();
    void answersReadWithTheBoxTickedLoseNothing();
    void portChoiceWritesOutTheQueuedFramesFirst();
    void closingTheWindowWritesOutTheQueuedFramesFirst();
    void farEndThatStopsReadingGetsTheRestDroppedAndTheLogSaysWhat();
    void aBacklogShowsWhatIsLeftAndCanBeGivenUp();
    void aFarEndThatTakesNothingEndsTheWaitEarly();
    void aCloseRequestDuringTheWaitEndsItAtOnce_data();
    void aCloseRequestDuringTheWaitEndsItAtOnce();
};

void HostileFarEndTest::bytesHeldWhileAnswersAreNotReadStayBounded()
{
    PtyPair pty;
    BenchWindow bench(pty.slavePath());
    bench.control<QCheckBox>("Check1")->setChecked(false);
    QTest::qWait(50);
    const qint64 heapBefore = heapInUseBytes();
    const qint64 residentBefore = residentBytes();

    // Two answers first, then 100 MB of a byte the chip never sends.
    pty.write(QByteArray("\x41\x4F", 2));
    const QByteArray flood(1 << 20, '\x7E');
    for (int i = 0; i < 100; ++i)
        pty.write(flood);
    QTest::qWait(200);
    const qint64 heapAfter = heapInUseBytes();
    const qint64 residentAfter = residentBytes();
    std::printf("100 MB held back: heap %+lld kB, resident %+lld kB\n",
                qlonglong((heapAfter - heapBefore) / 1024),
                qlonglong((residentAfter - residentBefore) / 1024));
    QVERIFY(heapAfter - heapBefore < 32 << 20);
    if (residentFigureCounts)
        QVERIFY(residentAfter - residentBefore < 64 << 20);
    const QString overflow =
        QStringLiteral("回传解释未勾选，接收缓冲区已满（4096 字节），其后收到的数据已丢弃\r\n");
    QCOMPARE(bench.log(), overflow);

    // Ticked again, the next arrival reads what was held, from its start.
    bench.click("Check1");
    pty.write(QByteArray("\x45", 1));
    QTRY_VERIFY(bench.log().size() > overflow.size());
    QCOMPARE(bench.log(), overflow + QStringLiteral("<---- 返回：41  接收成功\r\n"
                                                    "<---- 返回：4F  芯片空闲\r\n"));
    // The line is read as before: an answer after a read is interpreted.
    pty.write(QByteArray("\x45", 1));
    QTRY_VERIFY(bench.log().endsWith(QStringLiteral("<---- 返回：45  接收失败\r\n")));
}

// Answers that come once 回传解释 is ticked are all read, even on top of a
// full buffer of unread ones: the bound is for unread answers only, and so
// is its line.
void HostileFarEndTest::answersReadWithTheBoxTickedLoseNothing()
{
    PtyPair pty;
    BenchWindow bench(pty.slavePath());
    // "Sa" pairs: whatever two bytes a read starts with, one version line
    // shows that whole read, so the 'a's in the log are the 'a's read.
    const QByteArray answer = QByteArray("Sa").repeated(2048);
    const qsizetype perAnswer = answer.count('a');
    bench.control<QCheckBox>("Check1")->setChecked(false);
    // One byte beyond the bound: the overflow is told only once every byte
    // of the write has come, so none of them arrives after the tick.
    pty.write(answer + QByteArray("S"));
    const QString overflow =
        QStringLiteral("回传解释未勾选，接收缓冲区已满（4096 字节），其后收到的数据已丢弃\r\n");
    QTRY_COMPARE(bench.log(), overflow);

    bench.control<QCheckBox>("Check1")->setChecked(true);
    for (int i = 0; i < 10; ++i)
        pty.write(answer);
    const qsizetype expected = perAnswer + 10 * perAnswer;
    QTRY_COMPARE_WITH_TIMEOUT(bench.log().count(u'a'), expected, 10000);
    QTest::qWait(100);
    QCOMPARE(bench.log().count(u'a'), expected);
    QCOMPARE(bench.log().count(QStringLiteral("接收缓冲区已满")), 1);
}

void HostileFarEndTest::portChoiceWritesOutTheQueuedFramesFirst()
{
    PtyPair pty;
    BenchWindow bench(pty.slavePath());
    const QByteArray frames = queueTenSynthesisFrames(bench);
    SlowReader board(pty, readerBytesPerSecond);
    bench.window->chooseEntry(bench.control<QComboBox>("Combo1"), 0);
    bench.click("Command7");
    QTRY_VERIFY_WITH_TIMEOUT(board.received.size() >= frames.size() + stopFrame.size(), 10000);
    printDelivered("COM1 chosen again", board.received.indexOf(stopFrame), frames.size());
    QVERIFY(board.received == frames + stopFrame);
    QVERIFY2(!bench.log().contains(QStringLiteral("未发出")), qPrintable(bench.log().right(400)));
    QVERIFY(bench.messages.shown.isEmpty());
}

void HostileFarEndTest::closingTheWindowWritesOutTheQueuedFramesFirst()
{
    PtyPair pty;
    BenchWindow bench(pty.slavePath());
    bench.window->show();
    const QByteArray frames = queueTenSynthesisFrames(bench);
    SlowReader board(pty, readerBytesPerSecond);
    int ticks = 0;
    QTimer painter;
    connect(&painter, &QTimer::timeout, [&] { ++ticks; });
    painter.start(20);
    bench.window->close();
    QTRY_VERIFY_WITH_TIMEOUT(!bench.window->isVisible(), 10000);
    QVERIFY2(ticks > 10, "the window's events stopped while the queue drained");
    QTRY_COMPARE_WITH_TIMEOUT(board.received.size(), frames.size(), 2000);
    printDelivered("window closed", board.received.size(), frames.size());
    QVERIFY(board.received == frames);
}

// A port change with ten frames queued at 9600 bit/s, the board reading at
// the line's pace: a box says what is left; giving up drops the rest and the
// log says so, as for any close.
void HostileFarEndTest::aBacklogShowsWhatIsLeftAndCanBeGivenUp()
{
    PtyPair pty;
    BenchWindow bench(pty.slavePath());
    bench.window->show();
    // A screen reader hears the wait and its end too.
    bench.control<WorkLog>("Text4")
        ->findChild<QAction*>(QStringLiteral("announceWorkLog"))
        ->setChecked(true);
    QSignalSpy heard(bench.window->findChild<ork::Announcer*>(), &ork::Announcer::announced);
    const QByteArray frames = queueTenSynthesisFrames(bench, speed9600);
    SlowReader board(pty, 960);
    QProgressDialog* box = nullptr;
    QString shown;
    qint64 givenUpAt = 0;
    QElapsedTimer clock;
    QTimer operatorHand;
    connect(&operatorHand, &QTimer::timeout, [&] {
        box = bench.window->findChild<QProgressDialog*>(QStringLiteral("drainProgress"));
        if (!box || !box->isVisible() || clock.elapsed() < 1500 || givenUpAt)
            return;
        shown = box->labelText();
        givenUpAt = clock.elapsed();
        QTest::mouseClick(box->findChild<QPushButton*>(), Qt::LeftButton);
    });
    clock.start();
    operatorHand.start(50);
    bench.window->chooseEntry(bench.control<QComboBox>("Combo1"), 0);
    const qint64 waited = clock.elapsed();
    operatorHand.stop();
    std::printf("backlog of %lld bytes at 9600 bit/s: given up after %lld ms, the wait ended "
                "after %lld ms\n",
                qlonglong(frames.size()), qlonglong(givenUpAt), qlonglong(waited));
    QVERIFY2(givenUpAt > 0, "no box showed what was left");
    QVERIFY2(QRegularExpression(QStringLiteral("还剩 \\d+ 字节，最多再等 \\d+ 秒"))
                 .match(shown)
                 .hasMatch(),
             qPrintable(shown));
    QVERIFY(waited < givenUpAt + 1000);
    const QString log = bench.log();
    QVERIFY2(log.contains(
                 QStringLiteral("已放弃等待，其余数据帧不再发出\r\n串口关闭前对方未收完，未发出 ")),
             qPrintable(log.right(300)));
    QVERIFY(bench.messages.shown.isEmpty());
    QTRY_VERIFY(!heard.isEmpty() && heard.last().first().toString().contains(
                                        QStringLiteral("已放弃等待，其余数据帧不再发出")));
    QStringList said;
    for (const QList<QVariant>& announcement : heard)
        said << announcement.first().toString();
    QVERIFY2(said.join(u'\n').contains(QRegularExpression(
                 QStringLiteral("串口关闭前，正在发出已回显的数据帧：还剩 \\d+ 字节"))),
             qPrintable(said.join(u'\n')));
}

// A board that takes no byte at all: the wait ends a few seconds in, not
// at the line time of the whole backlog (54 s at 9600 bit/s).
void HostileFarEndTest::aFarEndThatTakesNothingEndsTheWaitEarly()
{
    PtyPair pty;
    BenchWindow bench(pty.slavePath());
    queueTenSynthesisFrames(bench, speed9600);
    QElapsedTimer clock;
    clock.start();
    bench.window->chooseEntry(bench.control<QComboBox>("Combo1"), 0);
    const qint64 waited = clock.elapsed();
    std::printf("far end taking nothing at 9600 bit/s: the port choice waited %lld ms\n",
                qlonglong(waited));
    QVERIFY(waited < 20000);
    QVERIFY(bench.log().contains(QStringLiteral("串口关闭前对方未收完")));
}

void HostileFarEndTest::farEndThatStopsReadingGetsTheRestDroppedAndTheLogSaysWhat()
{
    PtyPair pty;
    BenchWindow bench(pty.slavePath());
    const QByteArray frames = queueTenSynthesisFrames(bench);
    QElapsedTimer clock;
    clock.start();
    bench.window->chooseEntry(bench.control<QComboBox>("Combo1"), 0);
    const qint64 waited = clock.elapsed();
    std::printf("far end not reading: the port choice waited %lld ms\n", qlonglong(waited));
    // No more than the queue's line time (at most all ten frames) and its margin.
    QVERIFY(waited < 3555 * 5 / 4 + 1000 + 2000);

    const QString log = bench.log();
    const QRegularExpression said(QStringLiteral(
        "串口关闭前对方未收完，未发出 (\\d+) 字节：帧 FD 0F FC 01 …（4095 字节）未发出 "
        "(\\d+) 字节；(\\d+) 帧 FD 0F FC 01 …（各 4095 字节）整帧未发出。被截断的帧已发出的"
        "部分无法收回，芯片可能把下一帧的开头当作它的余下部分，请按两次停止\r\n$"));
    const QRegularExpressionMatch line = said.match(log);
    QVERIFY2(line.hasMatch(), qPrintable(log.right(300)));
    const qint64 unsent = line.captured(1).toLongLong();
    QCOMPARE(unsent, line.captured(2).toLongLong() + 4095 * line.captured(3).toLongLong());

    // What the line took before the close is what the log does not count;
    // nothing of the dropped rest follows it on the reopened port.
    bench.click("Command7");
    const QByteArray received = pty.readAtLeast(frames.size() - unsent + 4, 5s);
    printDelivered("far end not reading, COM1 chosen again", received.size() - 4, frames.size());
    QCOMPARE(received.size(), frames.size() - unsent + 4);
    QVERIFY(received == frames.first(frames.size() - unsent) + stopFrame);
}

void HostileFarEndTest::aCloseRequestDuringTheWaitEndsItAtOnce_data()
{
    QTest::addColumn<bool>("duringPortChoice");
    QTest::newRow("second close of the window") << false;
    QTest::newRow("close during a port choice") << true;
}

// At 9600 bit/s the queue of a far end that stopped reading would hold the
// window half a minute; asking again to close ends the wait.
void HostileFarEndTest::aCloseRequestDuringTheWaitEndsItAtOnce()
{
    QFETCH(bool, duringPortChoice);
    PtyPair pty;
    BenchWindow bench(pty.slavePath());
    bench.window->show();
    queueTenSynthesisFrames(bench, speed9600);
    QTimer::singleShot(500, bench.window.get(), &QWidget::close);
    QElapsedTimer clock;
    clock.start();
    if (duringPortChoice)
        bench.window->chooseEntry(bench.control<QComboBox>("Combo1"), 0);
    else
        bench.window->close();
    QTRY_VERIFY_WITH_TIMEOUT(!bench.window->isVisible(), 60000);
    std::printf("%s: the wait ended after %lld ms\n", QTest::currentDataTag(),
                qlonglong(clock.elapsed()));
    QVERIFY(clock.elapsed() < 5000);
    QCOMPARE(bench.log().count(QStringLiteral("串口关闭前对方未收完")), 1);
    // The port is closed: the line is free for another opener.
    QSerialPort other(pty.slavePath());
    QVERIFY(other.open(QIODevice::ReadWrite));
}

QTEST_MAIN(HostileFarEndTest)
#include "hostilefarend_test.moc"
