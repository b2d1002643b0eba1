// Figures from the real window on a real X server (run under Xvfb by
// tests/benchmarks/real_window.sh from `make bench`):
// - a click of 合成 on a 4096-byte frame to the frame's last byte at the far
//   end of the pty, with the work log already holding 10 MB, the click
//   delivered in the process and the far end read on the window's thread;
//   once with the work log recorded on disk and once without;
// - the same click made by the X server (XTest), as a mouse makes it, to the
//   first and the last byte at the far end, with an empty log and with 10 MB;
// - the memory that Ctrl+A, Ctrl+C on a 20 MB log holds while the bench owns
//   the X selection and the clipboard.
#include "bench/worklog.h"
#include "support/benchwindow.h"
#include "support/ptypair.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <poll.h>
#include <unistd.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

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

struct ByteTimes {
    double firstMs = 0;
    double lastMs = 0;
    qsizetype bytes = 0;
};

// Clicks `button` through the X server and runs the window's events until
// `expected` bytes have come out of the pty's far end, read on a thread of
// its own as a board reads, whatever the window does meanwhile.
ByteTimes xtestClick(xcb_connection_t* connection, QWidget* button, PtyPair& pty,
                     qsizetype expected)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const QPoint at = button->mapToGlobal(button->rect().center());
    xcb_test_fake_input(connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, qint16(at.x()),
                        qint16(at.y()), 0);
    xcb_flush(connection);
    QTest::qWait(30);

    using Clock = std::chrono::steady_clock;
    std::atomic<bool> done = false;
    ByteTimes times;
    const Clock::time_point clicked = Clock::now();
    std::thread farEnd([&] {
        char buffer[8192];
        const auto sinceClick = [&] {
            return std::chrono::duration<double, std::milli>(Clock::now() - clicked).count();
        };
        while (times.bytes < expected && sinceClick() < 5000) {
            pollfd descriptor{pty.masterDescriptor(), POLLIN, 0};
            if (::poll(&descriptor, 1, 1) <= 0)
                continue;
            const ssize_t got = ::read(pty.masterDescriptor(), buffer, sizeof buffer);
            if (got <= 0)
                continue;
            if (times.bytes == 0)
                times.firstMs = sinceClick();
            times.bytes += got;
            times.lastMs = sinceClick();
        }
        done = true;
    });
    xcb_test_fake_input(connection, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, root, 0, 0, 0);
    xcb_test_fake_input(connection, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, root, 0, 0, 0);
    xcb_flush(connection);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    farEnd.join();
    return times;
}

int xtestClickToBytes()
{
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) {
        std::printf("XTest click figures skipped: not on an X server\n");
        return 0;
    }
    xcb_connection_t* connection = x11->connection();
    const auto reply =
        xcb_test_get_version_reply(connection, xcb_test_get_version(connection, 2, 2), nullptr);
    if (!reply) {
        std::printf("XTest click figures skipped: the X server has no XTest\n");
        return 0;
    }
    std::free(reply);
    for (const qsizetype logCharacters : {qsizetype(0), qsizetype(10 * 1000 * 1000)}) {
        PtyPair pty;
        BenchWindow bench(pty.slavePath());
        bench.window->show();
        bench.window->activateWindow();
        if (!QTest::qWaitForWindowActive(bench.window.get())) {
            std::printf("the window was never active\n");
            return 1;
        }
        auto* log = bench.control<WorkLog>("Text4");
        if (logCharacters > 0)
            fillLog(log, logCharacters);
        bench.control<QPlainTextEdit>("Text3")->setPlainText(QString(2045, QChar(0x4E2D)) +
                                                             QLatin1Char('a'));
        QTest::qWait(200);
        const double logMegabytes = double(log->document()->characterCount()) / 1e6;
        auto* button = bench.control<QPushButton>("Command6");
        QList<double> first;
        QList<double> last;
        for (int i = 0; i < 15; ++i) {
            const ByteTimes times = xtestClick(connection, button, pty, frameBytes);
            if (times.bytes != frameBytes) {
                std::printf("XTest click %d: %lld of %lld bytes arrived\n", i,
                            qlonglong(times.bytes), qlonglong(frameBytes));
                return 1;
            }
            first.append(times.firstMs);
            last.append(times.lastMs);
            QTest::qWait(50);
        }
        std::sort(first.begin(), first.end());
        std::sort(last.begin(), last.end());
        const double medianLast = last[last.size() / 2];
        std::printf(
            "合成 clicked through XTest, 4096-byte frame, log holding %.1f MB, %lld clicks:\n"
            "  click to first byte at the far end: median %.2f ms (min %.2f, max %.2f)\n"
            "  click to last byte: median %.2f ms (min %.2f, max %.2f),"
            " %.2f %% of the frame's wire time at 115200 bit/s\n",
            logMegabytes, qlonglong(first.size()), first[first.size() / 2], first.first(),
            first.last(), medianLast, last.first(), last.last(), 100 * medianLast / frameWireMs);
    }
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
    if (const int failed = xtestClickToBytes())
        return failed;
    return selectAllAndCopy();
}
