// What a waiting bench costs and how fast it answers while waiting:
// - a click of 停止 posted to the window at a random moment (as the window
//   system delivers it) until its report is written, with a USB bridge that is
//   found but silent (its reads block for their whole limit, as hidraw does);
// - the CPU share and wake-ups of the window thread over 10 s with that bridge
//   open and idle, and back on the serial link; its wake-ups while a frame's
//   acknowledgement is awaited; how soon an answer then reaches the log;
// - the wake-ups of the real ork7350-bench over 10 s on a serial port and with
//   no port at all (its start-up message box open), read from the context
//   switch counters in /proc/PID/status.
#include "support/benchwindow.h"
#include "support/cpuusage.h"
#include "support/ptypair.h"
#include "support/simulatedbridge.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QThread>

#include "support/benchmarkmain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <random>
#include <thread>

#include <unistd.h>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto idleSpan = 10s;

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

    private:
        SilentBridge& bridge_;
    };
};

struct ContextSwitches {
    long long voluntary = 0;
    long long involuntary = 0;
    long long total() const { return voluntary + involuntary; }
};

// The counters of a process's main thread (the window's).
ContextSwitches contextSwitches(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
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
    }
}

void BM_IdleWithSilentBridge(benchmark::State& state)
{
    SilentUsbBench usb;
    measureIdleWindow(state);
}

// An answer the bridge reports while nothing is awaited, at a random moment,
// until its line is in the work log.
void BM_IdleAnswerToLogLine(benchmark::State& state)
{
    SimulatedBridge bridge;
    BenchWindow bench(bridge);
    bench.window->showUsbOption();
    bench.control<QRadioButton>("Option4")->click();
    std::mt19937 random(7350);
    std::uniform_int_distribution<int> phaseMs(0, 40);
    std::vector<double> latencies;
    for (auto _ : state) {
        QTest::qWait(phaseMs(random));
        const qsizetype before = bench.log().size();
        const Clock::time_point answered = Clock::now();
        bridge.answer(0x41);
        while (bench.log().size() == before)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
        const double ms = milliseconds(Clock::now() - answered);
        latencies.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["median_ms"] = percentile(latencies, 0.5);
    state.counters["p90_ms"] = percentile(latencies, 0.9);
    state.counters["max_ms"] = percentile(latencies, 1.0);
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
        const qint64 pid = QCoreApplication::applicationPid();
        ContextSwitches before;
        ContextSwitches after;
        std::thread watcher([&] {
            std::this_thread::sleep_for(100ms);
            before = contextSwitches(pid);
            std::this_thread::sleep_for(span);
            after = contextSwitches(pid);
        });
        // Returns when the wait has timed out.
        usb.bench.click("Command6");
        watcher.join();
        state.counters["wakeups_per_s"] =
            double(after.total() - before.total()) / std::chrono::duration<double>(span).count();
    }
}

// The real program, idle for 10 s after start-up.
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
        QThread::sleep(1);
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

} // namespace

BENCHMARK(BM_ClickStopToReportWithSilentBridge)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(60);
BENCHMARK(BM_IdleWithSilentBridge)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_IdleAnswerToLogLine)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_AwaitingAcknowledgementFromSilentBridge)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_IdleOnSerialWithBridgeOpen)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_IdleBenchOnSerialPort)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_IdleBenchWithoutPortBehindTheMessageBox)->Unit(benchmark::kSecond)->Iterations(1);

int main(int argc, char** argv)
{
    return runWidgetBenchmarks(argc, argv);
}
