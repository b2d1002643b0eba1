// What a waiting bench costs and how fast it answers while waiting:
// - a click of 停止 posted to the window at a random moment (as the window
//   system delivers it) until its report is written, with a USB bridge that is
//   found but silent (its reads block for their whole limit, as hidraw does);
// - the CPU share and wake-ups of the process over 10 s with that bridge
//   open and idle, and back on the serial link; its wake-ups while a frame's
//   acknowledgement is awaited, and per report while a bridge acknowledges
//   each piece a little later; how soon an answer then reaches the log;
// - the CPU the window spends on a serial port flooded with answers at
//   115200 bit/s, and on 1,000 answers 2 ms apart, beside picocom on the same
//   flood in the same run;
// - the wake-ups of a window on a serial port whose board never answers the
//   frame it was sent;
// - the wake-ups of the real ork7350-bench over 10 s on a serial port and with
//   no port at all (its start-up message box open).
// Wake-ups are the context switches of every thread of the process, read from
// /proc/PID/task/*/status.
#include "bench/caretblink.h"
#include "support/benchwindow.h"
#include "support/cpuusage.h"
#include "support/ptypair.h"
#include "support/simulatedbridge.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QThread>

#include "support/benchmarkmain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <random>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto idleSpan = 10s;
// Past the last input by this much, a window is left alone: its caret has
// stopped blinking.
constexpr auto leftAlone = ork::CaretBlinkTimeout::defaultIdleTime + 1s;

// A bridge that is there and never says anything.
class SilentBridge final : public ork::HidBackend {
public:
    ork::HidOpening openFirst(quint16, quint16) override { return std::make_unique<Device>(*this); }
    std::function<void()> onWrite;
    std::atomic<Clock::time_point> lastWrite{};

private:
    class Device final : public ork::HidDevice {
    public:
        explicit Device(SilentBridge& bridge) : bridge_(bridge) {}
        ~Device() override { ::close(doorbell_); }
        Device(const Device&) = delete;
        Device& operator=(const Device&) = delete;
        ork::HidReportLengths reportLengths() const override { return {33, 33}; }
        int writeReport(QByteArrayView report) override
        {
            bridge_.lastWrite = Clock::now();
            if (bridge_.onWrite)
                bridge_.onWrite();
            return int(report.size());
        }
        int readReport(QByteArray&, std::chrono::milliseconds limit) override
        {
            std::this_thread::sleep_for(limit);
            return 0;
        }
        int readinessDescriptor() const override { return doorbell_; }
        void clearReadiness() override {}

    private:
        SilentBridge& bridge_;
        // Never rung.
        const int doorbell_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    };
};

struct ContextSwitches {
    long long voluntary = 0;
    long long involuntary = 0;
    long long total() const { return voluntary + involuntary; }
};

ContextSwitches taskContextSwitches(const QString& statusPath)
{
    QFile status(statusPath);
    ContextSwitches counts;
    if (!status.open(QIODevice::ReadOnly))
        return counts;
    for (const QByteArray& line : status.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() != 2)
            continue;
        if (fields[0] == "voluntary_ctxt_switches:")
            counts.voluntary = fields[1].toLongLong();
        else if (fields[0] == "nonvoluntary_ctxt_switches:")
            counts.involuntary = fields[1].toLongLong();
    }
    return counts;
}

// The counters of every thread of a process: the window's and those it
// started (the work record's, the USB reader's).
ContextSwitches contextSwitches(qint64 pid)
{
    ContextSwitches counts;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const ContextSwitches one =
            taskContextSwitches(tasks + QLatin1Char('/') + task + QStringLiteral("/status"));
        counts.voluntary += one.voluntary;
        counts.involuntary += one.involuntary;
    }
    return counts;
}

// The window thread's alone, for figures taken while a helper thread of the
// benchmark plays the board in the same process.
ContextSwitches windowThreadContextSwitches()
{
    const qint64 pid = QCoreApplication::applicationPid();
    return taskContextSwitches(QStringLiteral("/proc/%1/task/%1/status").arg(pid));
}

// CPU seconds a process has used, user and system (/proc/PID/stat).
double processCpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The fields after the command name, which is in parentheses and may hold blanks.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

double milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[size_t(share * double(values.size() - 1))];
}

// A window on the USB link with the silent bridge found.
struct SilentUsbBench {
    SilentUsbBench() : bench(bridge)
    {
        bench.window->showUsbOption();
        bench.control<QRadioButton>("Option4")->click();
        bench.messages.shown.clear();
    }
    SilentBridge bridge;
    BenchWindow bench;
};

void BM_ClickStopToReportWithSilentBridge(benchmark::State& state)
{
    SilentUsbBench usb;
    auto* stop = usb.bench.control<QPushButton>("Command7");
    QEventLoop loop;
    usb.bridge.onWrite = [&] { loop.quit(); };
    std::mt19937 random(7350);
    std::uniform_int_distribution<int> phaseUs(0, 20000);
    std::vector<double> latencies;

    for (auto _ : state) {
        // Let the window settle into its waiting between clicks.
        QTest::qWait(5);
        const auto phase = std::chrono::microseconds(phaseUs(random));
        std::atomic<Clock::time_point> posted{};
        std::thread operatorHand([&] {
            std::this_thread::sleep_for(phase);
            posted = Clock::now();
            QMetaObject::invokeMethod(stop, &QAbstractButton::click, Qt::QueuedConnection);
        });
        loop.exec();
        operatorHand.join();
        const double ms = milliseconds(usb.bridge.lastWrite.load() - posted.load());
        latencies.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
        usb.bench.click("Command2");
    }
    usb.bridge.onWrite = nullptr;
    state.counters["median_ms"] = percentile(latencies, 0.5);
    state.counters["p90_ms"] = percentile(latencies, 0.9);
    state.counters["max_ms"] = percentile(latencies, 1.0);
}

// The window thread's CPU share and wake-ups while nothing happens.
void measureIdleWindow(benchmark::State& state)
{
    for (auto _ : state) {
        const ContextSwitches before = contextSwitches(QCoreApplication::applicationPid());
        const double cpu = idleCpuShare(int(std::chrono::milliseconds(idleSpan).count()));
        const ContextSwitches after = contextSwitches(QCoreApplication::applicationPid());
        state.counters["cpu_pct"] = 100.0 * cpu;
        state.counters["wakeups_per_s"] = double(after.total() - before.total()) /
                                          std::chrono::duration<double>(idleSpan).count();
        state.counters["goal_wakeups_at_most"] = 0.1;
    }
}

void BM_IdleWithSilentBridge(benchmark::State& state)
{
    SilentUsbBench usb;
    measureIdleWindow(state);
}

// An answer the bridge reports while nothing is awaited, at a random moment,
// until its line is shown in the work log.
void BM_IdleAnswerToLogLine(benchmark::State& state)
{
    SimulatedBridge bridge;
    BenchWindow bench(bridge);
    bench.window->showUsbOption();
    bench.control<QRadioButton>("Option4")->click();
    std::mt19937 random(7350);
    std::uniform_int_distribution<int> phaseMs(0, 40);
    std::vector<double> latencies;
    // What the box shows, not what the log holds: lines may be held for a frame.
    const QTextDocument* shown = bench.control<QPlainTextEdit>("Text4")->document();
    for (auto _ : state) {
        QTest::qWait(phaseMs(random));
        const int before = shown->characterCount();
        const Clock::time_point answered = Clock::now();
        bridge.answer(0x41);
        while (shown->characterCount() == before)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
        const double ms = milliseconds(Clock::now() - answered);
        latencies.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["median_ms"] = percentile(latencies, 0.5);
    state.counters["p90_ms"] = percentile(latencies, 0.9);
    state.counters["max_ms"] = percentile(latencies, 1.0);
    state.counters["goal_ms_at_most"] = 2;
}

// Back on the serial link with the bridge still open.
void BM_IdleOnSerialWithBridgeOpen(benchmark::State& state)
{
    SilentUsbBench usb;
    usb.bench.control<QRadioButton>("Option3")->click();
    measureIdleWindow(state);
}

// Inside the acknowledgement wait of a frame the silent bridge never
// acknowledges: the window thread's wake-ups over 1.5 s of the 2 s wait.
void BM_AwaitingAcknowledgementFromSilentBridge(benchmark::State& state)
{
    SilentUsbBench usb;
    usb.bench.control<QPlainTextEdit>("Text3")->setPlainText(
        QStringLiteral("合成语音").repeated(8));
    constexpr auto span = 1500ms;
    for (auto _ : state) {
        ContextSwitches before;
        ContextSwitches after;
        std::thread watcher([&] {
            std::this_thread::sleep_for(100ms);
            before = windowThreadContextSwitches();
            std::this_thread::sleep_for(span);
            after = windowThreadContextSwitches();
        });
        // Returns when the wait has timed out.
        usb.bench.click("Command6");
        watcher.join();
        state.counters["wakeups_per_s"] =
            double(after.total() - before.total()) / std::chrono::duration<double>(span).count();
        state.counters["goal_wakeups_at_most"] = 0.1;
    }
}

// The real program, idle for 10 s once left alone after start-up.
void idleBenchProcess(benchmark::State& state, const QString& com1)
{
    const QString program =
        QCoreApplication::applicationDirPath() + QStringLiteral("/ork7350-bench");
    for (auto _ : state) {
        QTemporaryDir config;
        QProcess bench;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        env.insert(QStringLiteral("XDG_STATE_HOME"), config.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), config.path());
        env.insert(QStringLiteral("ORK7350_COM1"), com1);
        bench.setProcessEnvironment(env);
        bench.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        bench.start(program, {});
        if (!bench.waitForStarted()) {
            state.SkipWithError("ork7350-bench did not start");
            return;
        }
        // Past start-up, into its waiting.
        std::this_thread::sleep_for(leftAlone);
        const ContextSwitches before = contextSwitches(bench.processId());
        const double cpuBefore = processCpuSeconds(bench.processId());
        std::this_thread::sleep_for(idleSpan);
        const ContextSwitches after = contextSwitches(bench.processId());
        const double cpuAfter = processCpuSeconds(bench.processId());
        bench.kill();
        bench.waitForFinished();
        const double seconds = std::chrono::duration<double>(idleSpan).count();
        state.counters["wakeups_per_s"] = double(after.total() - before.total()) / seconds;
        state.counters["voluntary_per_s"] = double(after.voluntary - before.voluntary) / seconds;
        state.counters["cpu_pct"] = 100.0 * (cpuAfter - cpuBefore) / seconds;
        state.counters["goal_wakeups_at_most"] = 0.1;
    }
}

void BM_IdleBenchOnSerialPort(benchmark::State& state)
{
    PtyPair board;
    idleBenchProcess(state, board.slavePath());
}

void BM_IdleBenchWithoutPortBehindTheMessageBox(benchmark::State& state)
{
    idleBenchProcess(state, QStringLiteral("/nonexistent/ork7350-com1"));
}

// A bridge that acknowledges each full piece `delay` after it came, from a
// thread of its own, as a board's bridge answers over the wire.
class LateAcknowledgingBridge final : public ork::HidBackend {
public:
    explicit LateAcknowledgingBridge(std::chrono::microseconds delay) : delay_(delay) {}
    ork::HidOpening openFirst(quint16, quint16) override { return std::make_unique<Device>(*this); }
    std::atomic<int> reports{0};

private:
    class Device final : public ork::HidDevice {
    public:
        explicit Device(LateAcknowledgingBridge& bridge)
            : bridge_(bridge), doorbell_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
        {
        }
        ~Device() override
        {
            if (answerer_.joinable())
                answerer_.join();
            ::close(doorbell_);
        }
        ork::HidReportLengths reportLengths() const override { return {33, 33}; }
        int writeReport(QByteArrayView report) override
        {
            ++bridge_.reports;
            if (quint8(report[1]) != ork::usb::fullPieceMarker)
                return int(report.size());
            if (answerer_.joinable())
                answerer_.join();
            answerer_ = std::thread([this] {
                std::this_thread::sleep_for(bridge_.delay_);
                acknowledged_ = true;
                const quint64 one = 1;
                (void)!::write(doorbell_, &one, sizeof one);
            });
            return int(report.size());
        }
        int readReport(QByteArray& report, std::chrono::milliseconds limit) override
        {
            // As hidraw does: a read waits for a report at most its limit.
            pollfd doorbell{doorbell_, POLLIN, 0};
            if (!acknowledged_ && limit.count() > 0)
                ::poll(&doorbell, 1, int(limit.count()));
            if (!acknowledged_.exchange(false))
                return 0;
            report.fill('\0');
            report[1] = char(0x5E);
            return int(report.size());
        }
        int readinessDescriptor() const override { return doorbell_; }
        void clearReadiness() override
        {
            quint64 count = 0;
            (void)!::read(doorbell_, &count, sizeof count);
        }

    private:
        LateAcknowledgingBridge& bridge_;
        const int doorbell_;
        std::atomic<bool> acknowledged_{false};
        std::thread answerer_;
    };
    std::chrono::microseconds delay_;
};

// A 32-piece frame, each piece acknowledged 2 ms after it came: the window
// thread's wake-ups per report (the answering threads are not counted).
void BM_AcknowledgementWaitWakeUpsPerReport(benchmark::State& state)
{
    LateAcknowledgingBridge bridge(2ms);
    BenchWindow bench(bridge);
    bench.window->showUsbOption();
    bench.control<QRadioButton>("Option4")->click();
    bench.messages.shown.clear();
    QList<int> frame(32 * 31);
    frame[0] = 0xFD;
    for (auto _ : state) {
        const int reportsBefore = bridge.reports;
        const ContextSwitches before = windowThreadContextSwitches();
        bench.window->SendFrameData(frame);
        const ContextSwitches after = windowThreadContextSwitches();
        const int reports = bridge.reports - reportsBefore;
        state.counters["reports"] = reports;
        state.counters["wakeups_per_report"] = double(after.total() - before.total()) / reports;
        state.counters["goal_at_most"] = 5;
        bench.click("Command2");
    }
    if (!bench.messages.shown.isEmpty())
        state.SkipWithError("the bridge's acknowledgements were not taken");
}

// The board's far end of a pty, writing answer bytes on a thread of its own
// at a pace: `bytesPerBurst` every `interval`, `bursts` times.
class AnswerFlood {
public:
    AnswerFlood(int descriptor, int bytesPerBurst, std::chrono::microseconds interval, int bursts)
        : thread_([=, this] {
              const QByteArray burst(bytesPerBurst, char(0x41));
              auto due = Clock::now();
              for (int i = 0; i < bursts; ++i) {
                  due += interval;
                  std::this_thread::sleep_until(due);
                  (void)!::write(descriptor, burst.constData(), size_t(burst.size()));
              }
              timespec used{};
              ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
              cpuSeconds_ = double(used.tv_sec) + double(used.tv_nsec) / 1e9;
              done_ = true;
          })
    {
    }
    ~AnswerFlood() { thread_.join(); }
    bool done() const { return done_; }
    // What the flooding thread itself used, once done.
    double cpuSeconds() const { return cpuSeconds_; }

private:
    std::atomic<bool> done_{false};
    std::atomic<double> cpuSeconds_{0};
    std::thread thread_;
};

struct FloodShape {
    int bytesPerBurst;
    std::chrono::microseconds interval;
    int bursts;
    std::chrono::milliseconds span() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(interval * bursts);
    }
};
// 115200 bit/s, ten bits a byte, as a UART hands them over: 11.52 bytes a ms.
constexpr FloodShape lineRateFlood{23, 2ms, 2500};
// 1,000 single answers, 2 ms apart.
constexpr FloodShape spacedAnswers{1, 2ms, 1000};

// picocom on a pty of its own with the same flood: its CPU seconds.
double picocomCpuSeconds(const FloodShape& shape)
{
    PtyPair board;
    QProcess picocom;
    picocom.setStandardOutputFile(QProcess::nullDevice());
    picocom.setStandardErrorFile(QProcess::nullDevice());
    // Its keyboard is a pipe left open: at the end of its input it quits.
    picocom.start(QStringLiteral("picocom"), {QStringLiteral("-q"), QStringLiteral("-b"),
                                              QStringLiteral("115200"), board.slavePath()});
    if (!picocom.waitForStarted())
        return -1;
    QThread::msleep(300);
    const double before = processCpuSeconds(picocom.processId());
    {
        AnswerFlood flood(board.masterDescriptor(), shape.bytesPerBurst, shape.interval,
                          shape.bursts);
    }
    QThread::msleep(50);
    const double after = processCpuSeconds(picocom.processId());
    picocom.kill();
    picocom.waitForFinished();
    return after - before;
}

// The window's CPU on a flood of answers: the process's own, less what the
// flooding thread used.
// With state.range(0) 1 the window is shown, and each answer line is also painted.
void measureFlood(benchmark::State& state, const FloodShape& shape)
{
    for (auto _ : state) {
        PtyPair board;
        BenchWindow bench(board.slavePath());
        if (state.range(0) == 1)
            bench.window->show();
        QTest::qWait(200);
        const qsizetype logBefore = bench.log().size();
        const double before = ::processCpuSeconds();
        double floodCpu = 0;
        {
            AnswerFlood flood(board.masterDescriptor(), shape.bytesPerBurst, shape.interval,
                              shape.bursts);
            // A plain event loop, as the window runs: QTest::qWait naps between passes.
            QEventLoop loop;
            QTimer::singleShot(shape.span() + 100ms, &loop, &QEventLoop::quit);
            loop.exec();
            if (!flood.done())
                state.SkipWithError("the flood ran late");
            floodCpu = flood.cpuSeconds();
        }
        const double cpu = ::processCpuSeconds() - before - floodCpu;
        const double seconds = std::chrono::duration<double>(shape.span()).count();
        const double peer = picocomCpuSeconds(shape);
        state.counters["bench_cpu_ms"] = 1000 * cpu;
        state.counters["bench_cpu_pct"] = 100 * cpu / seconds;
        state.counters["picocom_cpu_ms"] = 1000 * peer;
        state.counters["picocom_cpu_pct"] = 100 * peer / seconds;
        state.counters["log_lines"] = double(bench.log().mid(logBefore).count(QLatin1Char('\n')));
    }
}

void BM_SerialAnswerFloodAt115200(benchmark::State& state)
{
    measureFlood(state, lineRateFlood);
    state.counters["goal_bench_pct_at_most"] = 10;
}

void BM_SerialThousandAnswersTwoMsApart(benchmark::State& state)
{
    measureFlood(state, spacedAnswers);
}

// 停止 sent on a serial port whose board never answers: the process's
// wake-ups over 10 s, once the window is left alone.
void BM_IdleAfterUnansweredSerialFrame(benchmark::State& state)
{
    PtyPair board;
    BenchWindow bench(board.slavePath());
    bench.window->show();
    QTest::qWait(200);
    bench.click("Command7");
    QTest::qWait(int(std::chrono::milliseconds(leftAlone).count()));
    measureIdleWindow(state);
    if (board.readAvailable() != QByteArray("\xFD\x00\x01\x02", 4))
        state.SkipWithError("the frame did not reach the board");
}

// A serial port open and nothing happening, the window shown.
void BM_IdleOnSerialPort(benchmark::State& state)
{
    PtyPair board;
    BenchWindow bench(board.slavePath());
    bench.window->show();
    QTest::qWait(int(std::chrono::milliseconds(leftAlone).count()));
    measureIdleWindow(state);
}

} // namespace

BENCHMARK(BM_ClickStopToReportWithSilentBridge)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(60);
BENCHMARK(BM_IdleWithSilentBridge)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_IdleAnswerToLogLine)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_AwaitingAcknowledgementFromSilentBridge)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_IdleOnSerialWithBridgeOpen)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_AcknowledgementWaitWakeUpsPerReport)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SerialAnswerFloodAt115200)
    ->ArgName("shown")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK(BM_SerialThousandAnswersTwoMsApart)
    ->ArgName("shown")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK(BM_IdleOnSerialPort)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_IdleAfterUnansweredSerialFrame)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_IdleBenchOnSerialPort)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_IdleBenchWithoutPortBehindTheMessageBox)->Unit(benchmark::kSecond)->Iterations(1);

int main(int argc, char** argv)
{
    return runWidgetBenchmarks(argc, argv);
}
