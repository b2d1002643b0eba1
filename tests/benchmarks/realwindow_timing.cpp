// Figures from the real window on a real X server (run under Xvfb by
// tests/benchmarks/real_window.sh from `make bench`):
// - a click of 合成 on a 4096-byte frame to the first and the last byte at
//   the far end of the pty, read on a thread of its own as a board reads:
//   the click sent to the button in the process, with the work log already
//   holding 10 MB; and made by the X server (XTest), as a mouse makes it,
//   with an empty log and with 10 MB; each with the work log recorded on
//   disk and without;
// - the memory that Ctrl+A, Ctrl+C on a 20 MB log holds while the bench owns
//   the X selection and the clipboard.
#include "bench/worklog.h"
#include "support/benchwindow.h"
#include "support/farend.h"
#include "support/ptypair.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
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

// How a click reaches the window: sent to the button in the process, as
// QTest sends it, or made by the X server (XTest), as a mouse makes it.
enum class ClickBy { Process, XTest };

void xtestMoveTo(xcb_connection_t* connection, QWidget* button)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const QPoint at = button->mapToGlobal(button->rect().center());
    xcb_test_fake_input(connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, qint16(at.x()),
                        qint16(at.y()), 0);
    xcb_flush(connection);
}

void xtestClick(xcb_connection_t* connection)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_test_fake_input(connection, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, root, 0, 0, 0);
    xcb_test_fake_input(connection, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, root, 0, 0, 0);
    xcb_flush(connection);
}

double median(QList<double> figures)
{
    std::sort(figures.begin(), figures.end());
    return figures[figures.size() / 2];
}

struct ClickTimes {
    QList<double> first;
    QList<double> last;
    QList<double> handler;
};

// Clicks `target` `clicks` times: click to the first and the last of
// frameBytes at the far end of `pty`; empty when a frame did not come whole.
ClickTimes timeClicks(ClickBy by, xcb_connection_t* connection, QWidget* target, PtyPair& pty,
                      int clicks)
{
    ClickTimes times;
    for (int i = 0; i < clicks; ++i) {
        if (by == ClickBy::XTest) {
            xtestMoveTo(connection, target);
            QTest::qWait(30);
        }
        FarEnd farEnd(pty, frameBytes);
        if (by == ClickBy::XTest) {
            xtestClick(connection);
        } else {
            QTest::mouseClick(target, Qt::LeftButton);
            times.handler.append(farEnd.sinceStart());
        }
        farEnd.wait();
        if (farEnd.bytes() != frameBytes) {
            std::printf("click %d: %lld of %lld bytes arrived\n", i, qlonglong(farEnd.bytes()),
                        qlonglong(frameBytes));
            return {};
        }
        times.first.append(farEnd.firstMs());
        times.last.append(farEnd.lastMs());
        QTest::qWait(50);
    }
    return times;
}

void printClickTimes(const ClickTimes& times)
{
    const auto [firstMin, firstMax] = std::minmax_element(times.first.begin(), times.first.end());
    const auto [lastMin, lastMax] = std::minmax_element(times.last.begin(), times.last.end());
    const double lastMedian = median(times.last);
    std::printf("  click to first byte at the far end: median %.2f ms (min %.2f, max %.2f)\n"
                "  click to last byte: median %.2f ms (min %.2f, max %.2f),"
                " %.2f %% of the frame's wire time at 115200 bit/s\n",
                median(times.first), *firstMin, *firstMax, lastMedian, *lastMin, *lastMax,
                100 * lastMedian / frameWireMs);
    if (!times.handler.isEmpty())
        std::printf("  the click's handler (frame written, then echoed): median %.2f ms\n",
                    median(times.handler));
}

// 合成 clicked `clicks` times on a 4096-byte frame.
int clickToBytes(ClickBy by, xcb_connection_t* connection, qsizetype logCharacters, bool recorded,
                 int clicks)
{
    PtyPair pty;
    BenchWindow bench(pty.slavePath());
    bench.window->show();
    bench.window->activateWindow();
    if (!QTest::qWaitForWindowActive(bench.window.get())) {
        std::printf("the window was never active\n");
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
    if (logCharacters > 0)
        fillLog(log, logCharacters);
    // 2045 GBK characters and one ASCII letter: 4091 text bytes, the serial
    // budget, and a 4096-byte synthesis frame.
    bench.control<QPlainTextEdit>("Text3")->setPlainText(QString(2045, QChar(0x4E2D)) +
                                                         QLatin1Char('a'));
    QTest::qWait(200);
    const double logMegabytes = double(log->document()->characterCount()) / 1e6;
    const ClickTimes times =
        timeClicks(by, connection, bench.control<QPushButton>("Command6"), pty, clicks);
    if (times.last.isEmpty())
        return 1;
    std::printf("合成 on a 4096-byte frame, clicked %s, log holding %.1f MB, %s, %d clicks:\n",
                by == ClickBy::XTest ? "through XTest" : "in the process", logMegabytes,
                recorded ? "recorded on disk" : "record off", clicks);
    printClickTimes(times);
    return 0;
}

// A bare widget that writes a frame of its own to a pty on a mouse release,
// with nothing painted or handled on the way.
class WriteOnRelease final : public QWidget {
public:
    explicit WriteOnRelease(const QString& device)
        : descriptor_(::open(QFile::encodeName(device).constData(), O_WRONLY | O_NOCTTY))
    {
        termios line{};
        if (descriptor_ >= 0 && ::tcgetattr(descriptor_, &line) == 0) {
            ::cfmakeraw(&line);
            ::tcsetattr(descriptor_, TCSANOW, &line);
        }
        resize(200, 100);
    }
    WriteOnRelease(const WriteOnRelease&) = delete;
    WriteOnRelease& operator=(const WriteOnRelease&) = delete;
    ~WriteOnRelease() override
    {
        if (descriptor_ >= 0)
            ::close(descriptor_);
    }

protected:
    void mouseReleaseEvent(QMouseEvent*) override
    {
        for (qsizetype written = 0; descriptor_ >= 0 && written < frame_.size();) {
            const ssize_t wrote =
                ::write(descriptor_, frame_.constData() + written, size_t(frame_.size() - written));
            if (wrote <= 0)
                return;
            written += wrote;
        }
    }

private:
    int descriptor_;
    const QByteArray frame_ = QByteArray(frameBytes, 'x');
};

// The floor under the XTest figures: the X server's click to the far end
// through a bare widget, as the bench's window would get it with no work.
int xtestFloor(xcb_connection_t* connection)
{
    PtyPair pty;
    WriteOnRelease target(pty.slavePath());
    target.show();
    target.activateWindow();
    if (!QTest::qWaitForWindowActive(&target)) {
        std::printf("the bare window was never active\n");
        return 1;
    }
    QTest::qWait(200);
    const ClickTimes times = timeClicks(ClickBy::XTest, connection, &target, pty, 15);
    if (times.last.isEmpty())
        return 1;
    std::printf("For comparison, the same XTest click on a bare widget that only writes the 4096 "
                "bytes on the release, %lld clicks:\n",
                qlonglong(times.last.size()));
    printClickTimes(times);
    return 0;
}

xcb_connection_t* xtestConnection()
{
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) {
        std::printf("XTest click figures skipped: not on an X server\n");
        return nullptr;
    }
    xcb_connection_t* connection = x11->connection();
    const auto reply =
        xcb_test_get_version_reply(connection, xcb_test_get_version(connection, 2, 2), nullptr);
    if (!reply) {
        std::printf("XTest click figures skipped: the X server has no XTest\n");
        return nullptr;
    }
    std::free(reply);
    return connection;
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
    constexpr qsizetype tenMegabytes = 10 * 1000 * 1000;
    for (const bool recorded : {false, true}) {
        if (const int failed = clickToBytes(ClickBy::Process, nullptr, tenMegabytes, recorded, 40))
            return failed;
    }
    if (xcb_connection_t* connection = xtestConnection()) {
        for (const qsizetype logCharacters : {qsizetype(0), tenMegabytes}) {
            for (const bool recorded : {false, true}) {
                if (const int failed =
                        clickToBytes(ClickBy::XTest, connection, logCharacters, recorded, 15))
                    return failed;
            }
        }
        if (const int failed = xtestFloor(connection))
            return failed;
    }
    return selectAllAndCopy();
}
