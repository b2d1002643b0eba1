#include "bench/worklog.h"
#include "board/virtualboard.h"
#include "core/messages.h"
#include "support/benchwindow.h"
#include "support/memoryfigures.h"
#include "support/ptypair.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QtTest>

#include <malloc.h>

#include <functional>

#include <cstdio>
#include <string>

namespace {

// The frame count comes from the build: the sanitizer build runs a twentieth
// (ORK_LONGRUN_FRAMES=5000, tests/CMakeLists.txt).
int framesToSend()
{
    const int configured = qEnvironmentVariableIntValue("ORK_LONGRUN_FRAMES");
    return configured > 0 ? configured : 100000;
}

// Frames the idle chip answers with exactly one 0x41: pause, resume and stop,
// and cache stores of varying length and content.
QList<int> frameNumber(int i, QRandomGenerator& random)
{
    static const int controls[] = {0x03, 0x04, 0x02};
    if (i % 4 != 3)
        return {0xFD, 0x00, 0x01, controls[i % 3]};
    const int textBytes = 1 + int(random.bounded(120));
    QList<int> frame{0xFD, (textBytes + 2) >> 8, (textBytes + 2) & 0xFF, 0x31, i % 8};
    for (int b = 0; b < textBytes; ++b)
        frame.append(int(random.bounded(256)));
    return frame;
}

// Answer lines logged after the last frame echo, read from the work record as
// the bench writes it: the box may hold lines back for a display frame, the
// record has each at once. Only what was added since the last call is read,
// so the check costs the same however long the log has grown.
class AnswersAfterLastEcho {
public:
    explicit AnswersAfterLastEcho(const QString& recordFile) : record_(recordFile)
    {
        record_.open(QIODevice::ReadOnly);
    }
    int operator()()
    {
        unread_ += record_.readAll();
        qsizetype lineEnd = 0;
        while ((lineEnd = unread_.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(unread_.first(lineEnd));
            unread_.remove(0, lineEnd + 1);
            if (line.contains(QStringLiteral("----> ")))
                answers_ = 0;
            else
                answers_ += int(line.count(QStringLiteral("接收成功")));
        }
        return answers_;
    }

private:
    QFile record_;
    QByteArray unread_;
    int answers_ = 0;
};

bool waitUntil(const std::function<bool()>& condition, int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

} // namespace

// Many frames through the public entry point to the virtual board: every byte
// arrives, every answer is logged and recorded on disk, and memory follows the
// log.
class LongRunTest : public QObject {
    Q_OBJECT
private slots:
    void everyFrameArrivesAndEveryAnswerIsLogged();
};

void LongRunTest::everyFrameArrivesAndEveryAnswerIsLogged()
{
    PtyPair pty;
    ork::sim::VirtualBoard board(pty.masterDescriptor());
    // The wire is checked as it arrives against what was sent and has not come
    // yet, so the test itself holds no growing record.
    QByteArray notYetArrived;
    qint64 sentBytes = 0;
    qint64 arrivedBytes = 0;
    bool wireMatches = true;
    connect(&board, &ork::sim::VirtualBoard::bytesArrived, [&](const QByteArray& b) {
        wireMatches = wireMatches && notYetArrived.startsWith(b);
        notYetArrived.remove(0, b.size());
        arrivedBytes += b.size();
    });
    BenchWindow bench(pty.slavePath());
    QVERIFY(bench.messages.shown.isEmpty());
    const auto* log = bench.control<WorkLog>("Text4");
    AnswersAfterLastEcho answersAfterLastEcho(log->recordFile());
    notYetArrived.reserve(4096);
    // Two frames at a time: the bench interprets at most two answers per read,
    // so each pair's answers are waited for before the next pair goes.
    QRandomGenerator random(7350);
    const auto sendFrames = [&](int frames) {
        for (int i = 0; i < frames; i += 2) {
            const int inFlight = qMin(2, frames - i);
            for (int k = 0; k < inFlight; ++k) {
                const QList<int> frame = frameNumber(i + k, random);
                for (int v : frame)
                    notYetArrived.append(char(v));
                sentBytes += frame.size();
                bench.window->SendFrameData(frame);
            }
            if (!waitUntil([&] { return answersAfterLastEcho() >= inFlight; }, 10000))
                return i;
        }
        return frames;
    };
    // A few frames first: the glyphs and caches the first log lines load stay
    // for the life of the window, whatever the log holds.
    QCOMPARE(sendFrames(40), 40);
    QTRY_COMPARE(arrivedBytes, sentBytes);
    bench.click("Command2");
    sentBytes = arrivedBytes = 0;
    QTest::qWait(50);
    malloc_trim(0);
    const qint64 heapBefore = heapInUseBytes();
    const qint64 residentBefore = residentBytes();

    const int frames = framesToSend();
    QElapsedTimer clock;
    clock.start();
    const int answered = sendFrames(frames);
    if (answered < frames)
        QFAIL(qPrintable(QStringLiteral("no answer to frame %1").arg(answered)));
    const qint64 elapsed = clock.elapsed();
    // The last lines into the box.
    QTest::qWait(100);
    malloc_trim(0);
    const qint64 heapWithLog = heapInUseBytes() - heapBefore;
    const qint64 residentWithLog = residentBytes() - residentBefore;

    QTRY_COMPARE(arrivedBytes, sentBytes);
    QVERIFY(wireMatches);
    qint64 logTextBytes = 0;
    {
        const QString text = bench.log();
        logTextBytes = text.size() * qint64(sizeof(QChar));
        QCOMPARE(text.count(QStringLiteral("发出一帧，字节数")), frames);
        QCOMPARE(text.count(QStringLiteral("<---- 返回：41  接收成功\r\n")), frames);
        QCOMPARE(text.count(QStringLiteral("\r\n")), 3 * frames);
        // The record on disk holds the same lines since the log was cleared.
        QFile file(log->recordFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QStringList recorded = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        recorded.removeLast();
        qsizetype cleared = recorded.size() - 1;
        while (cleared >= 0 && !recorded[cleared].endsWith(ork::messages::workLogCleared))
            --cleared;
        recorded.remove(0, cleared + 1);
        QStringList shown = text.split(QStringLiteral("\r\n"));
        shown.removeLast();
        QCOMPARE(recorded.size(), shown.size());
        for (qsizetype i = 0; i < shown.size(); ++i) {
            // The wall clock's stamp and the run's own, then the line.
            const qsizetype lineStart =
                recorded[i].indexOf(QLatin1Char(' '), recorded[i].indexOf(QLatin1Char(' ')) + 1) +
                1;
            if (QStringView(recorded[i]).sliced(lineStart) != shown[i])
                QFAIL(qPrintable(QStringLiteral("line %1: %2").arg(i).arg(recorded[i])));
        }
    }

    bench.click("Command2");
    QTest::qWait(50);
    malloc_trim(0);
    const qint64 heapAfterClear = heapInUseBytes() - heapBefore;
    const qint64 logCost = heapWithLog - heapAfterClear;
    std::printf(
        "long run: %d frames (%lld bytes) in %.1f s, every byte arrived, every answer logged\n"
        "  work log text: %lld bytes (UTF-16)\n"
        "  heap growth with the log: %lld bytes (resident: %lld), of which the log box: %lld"
        " (%.2f bytes per byte of text)\n"
        "  heap above the start once the log is cleared: %lld bytes\n",
        frames, qlonglong(sentBytes), double(elapsed) / 1000.0, qlonglong(logTextBytes),
        qlonglong(heapWithLog), qlonglong(residentWithLog), qlonglong(logCost),
        double(logCost) / double(logTextBytes), qlonglong(heapAfterClear));
    // The process grows with the log's text, by at most two and a half times
    // its UTF-16 size in memory it uses: the box keeps the text, and the lines
    // of each block's layout. The heap figure also counts what Qt has reserved
    // ahead for the growing text (up to as much again as the text itself, and
    // not resident until written), so its bound is wider.
    QVERIFY2(heapWithLog <= logTextBytes * 3, qPrintable(QString::number(heapWithLog)));
    if (residentFigureCounts)
        QVERIFY2(residentWithLog <= logTextBytes * 5 / 2,
                 qPrintable(QString::number(residentWithLog)));
    // Clearing the log gives it back.
    QVERIFY2(heapAfterClear < 384 * 1024, qPrintable(QString::number(heapAfterClear)));
}

QTEST_MAIN(LongRunTest)
#include "longrun_test.moc"
