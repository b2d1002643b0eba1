// Figures for the work log and the send path: the busy wait before a serial read, the cost of one
// 4096-byte frame echo appended to an empty log and to one holding 10 MB, and the time from a
// control-button click to the bytes reaching the far end of the line.
#include "bench/worklog.h"
#include "link/serialreceive.h"
#include "support/benchwindow.h"
#include "support/ptypair.h"

#include <QApplication>

#include "support/benchmarkmain.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

void echoLongFrame(benchmark::State& run, qsizetype logBytesBefore)
{
    BenchWindow bench;
    auto* log = bench.control<WorkLog>("Text4");
    const QList<int> frame(4096, 0xAB);
    for (auto _ : run) {
        run.PauseTiming();
        bench.click("Command2");
        if (logBytesBefore > 0) {
            // Whole lines, as the log holds after many echoes.
            const QString line = QString(99, QLatin1Char('x')) + QLatin1Char('\n');
            log->appendText(line.repeated(logBytesBefore / 100), CaretPolicy::ToEnd);
        }
        run.ResumeTiming();
        bench.window->SendFrameData(frame);
    }
}

void BM_EchoOf4096ByteFrameIntoEmptyLog(benchmark::State& run)
{
    echoLongFrame(run, 0);
}
void BM_EchoOf4096ByteFrameInto10MbLog(benchmark::State& run)
{
    echoLongFrame(run, 10 * 1000 * 1000);
}

void BM_ClickToBytesAtFarEnd(benchmark::State& run)
{
    PtyPair pty;
    BenchWindow bench(pty.slavePath());
    for (auto _ : run) {
        bench.click("Command7");
        const QByteArray got = pty.readAtLeast(4, std::chrono::seconds(2));
        if (got.size() != 4)
            run.SkipWithError("frame did not arrive");
        run.PauseTiming();
        bench.click("Command2");
        run.ResumeTiming();
    }
}

// The fixed pass count before each serial read; a figure near zero would mean
// the compiler folded the loop away.
void BM_WaitBeforeReading(benchmark::State& run)
{
    for (auto _ : run)
        ork::waitBeforeReading();
}

} // namespace

BENCHMARK(BM_WaitBeforeReading)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_EchoOf4096ByteFrameIntoEmptyLog)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_EchoOf4096ByteFrameInto10MbLog)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ClickToBytesAtFarEnd)->Unit(benchmark::kMicrosecond)->Iterations(200);

int main(int argc, char** argv)
{
    return runWidgetBenchmarks(argc, argv);
}
