// Figures from the real window on a real X server (run under Xvfb by
// tests/benchmarks/real_window.sh from `make bench`):
// - a click of 合成 on a 4096-byte frame to the frame's last byte at the far
//   end of the pty, with the work log already holding 10 MB: the echo's
//   layout and painting happen before the send, as they do for the operator;
//   once with the work log recorded on disk and once without;
// - the memory that Ctrl+A, Ctrl+C on a 20 MB log holds while the bench owns
//   the X selection and the clipboard.
#include "bench/worklog.h"
#include "support/benchwindow.h"
#include "support/ptypair.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

qint64 heapInUseBytes()
{
    malloc_trim(0);
    const struct mallinfo2 heap = mallinfo2();
    return qint64(heap.uordblks) + qint64(heap.hblkhd);
}

void fillLog(WorkLog* log, qsizetype characters)
{
    // Whole lines, as the log holds after many echoes, in appends of 1 MB.
    const QString lines = (QString(98, QLatin1Char('x')) + QStringLiteral("\r\n")).repeated(10000);
    for (qsizetype filled = 0; filled < characters; filled += lines.size())
        log->appendText(lines, CaretPolicy::ToEnd);
    QCoreApplication::processEvents();
}

constexpr qsizetype frameBytes = 4096;
// The frame's wire time at 115200 bit/s, ten bits a byte.
constexpr double frameWireMs = frameBytes * 10 * 1000.0 / 115200;

int clickToLastByte(bool recorded)
{
    PtyPair pty;
    BenchWindow bench(pty.slavePath());
    bench.window->show();
    if (!QTest::qWaitForWindowExposed(bench.window.get())) {
        std::printf("the window was never shown\n");
        return 1;
    }
    auto* log = bench.control<WorkLog>("Text4");
    auto* record = log->findChild<QAction*>(QStringLiteral("recordToFile"));
    if (record->isChecked() != recorded)
        record->trigger();
    if (recorded == log->recordFile().isEmpty()) {
        std::printf("the record is not %s\n", recorded ? "kept" : "off");
        return 1;
    }
    fillLog(log, 10 * 1000 * 1000);
    // 2045 GBK characters and one ASCII letter: 4091 text bytes, the serial
    // budget, and a 4096-byte synthesis frame.
    bench.control<QPlainTextEdit>("Text3")->setPlainText(QString(2045, QChar(0x4E2D)) +
                                                         QLatin1Char('a'));
    QTest::qWait(200);

    QList<double> clickMs;
    QList<double> handlerMs;
    for (int i = 0; i < 40; ++i) {
        QElapsedTimer clock;
        clock.start();
        bench.click("Command6");
        handlerMs.append(double(clock.nsecsElapsed()) / 1e6);
        const QByteArray got = pty.readAtLeast(frameBytes, std::chrono::seconds(5));
        clickMs.append(double(clock.nsecsElapsed()) / 1e6);
        if (got.size() != frameBytes) {
            std::printf("frame %d: %lld of %lld bytes arrived\n", i, qlonglong(got.size()),
                        qlonglong(frameBytes));
            return 1;
        }
        QTest::qWait(20);
    }
    std::sort(clickMs.begin(), clickMs.end());
    std::sort(handlerMs.begin(), handlerMs.end());
    const double median = clickMs[clickMs.size() / 2];
    std::printf("合成 on a 4096-byte frame, log holding %.1f MB, %s, real window (%s), %lld "
                "clicks:\n"
                "  click to last byte at the far end: median %.2f ms (min %.2f, max %.2f),"
                " %.2f %% of the frame's wire time at 115200 bit/s\n"
                "  of which the click's handler (echo appended, frame queued): median %.2f ms\n",
                double(log->document()->characterCount()) / 1e6,
                recorded ? "recorded on disk" : "record off",
                qPrintable(QGuiApplication::platformName()), qlonglong(clickMs.size()), median,
                clickMs.first(), clickMs.last(), 100 * median / frameWireMs,
                handlerMs[handlerMs.size() / 2]);
    return 0;
}

int selectAllAndCopy()
{
    BenchWindow bench;
    bench.window->show();
    if (!QTest::qWaitForWindowExposed(bench.window.get()))
        return 1;
    auto* log = bench.control<WorkLog>("Text4");
    const qsizetype characters = 20 * 1000 * 1000;
    fillLog(log, characters);
    QTest::qWait(100);
    const qint64 before = heapInUseBytes();
    log->setFocus();
    QTest::keyClick(log, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(log, Qt::Key_C, Qt::ControlModifier);
    QTest::qWait(100);
    const qint64 extra = heapInUseBytes() - before;
    const qint64 textBytes = qint64(log->document()->characterCount()) * 2;
    std::printf("Ctrl+A, Ctrl+C on a log of %.1f M characters (%.1f MB as UTF-16), real window:\n"
                "  held while the bench owns the selection and the clipboard: %.1f MB"
                " (%.2f × the text's UTF-16 size)\n",
                double(log->document()->characterCount()) / 1e6, double(textBytes) / 1e6,
                double(extra) / 1e6, double(extra) / double(textBytes));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The windows keep their settings and records in folders of their own.
    const QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_STATE_HOME", home.filePath(QStringLiteral("state")).toLocal8Bit());
    QApplication app(argc, argv);
    for (const bool recorded : {false, true}) {
        if (const int failed = clickToLastByte(recorded))
            return failed;
    }
    return selectAllAndCopy();
}
