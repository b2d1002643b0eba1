// Figures for the work log and the send path: the cost of one 4096-byte frame echo appended to
// an empty log and to one holding 10 MB, the time from a control-button click to the bytes
// reaching the far end of the line, and unbroken lines of 64 KB, 1 MB and 10 MB appended to the
// log or pasted into a box, up to the window painted, the first key typed after one, and 合成
// clicked with one in 发送文本; and the work record
// opened in a folder crowded with files.
#include "bench/worklog.h"
#include "core/workrecord.h"
#include "support/benchwindow.h"
#include "support/ptypair.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include "support/benchmarkmain.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

// The window on screen, so that what an append costs includes its layout and painting.
void showWindow(BenchWindow& bench)
{
    bench.window->show();
    QCoreApplication::processEvents();
}

// What follows an append or a paste before the operator sees it: the box laid
// out and painted.
void paint(QPlainTextEdit* box)
{
    box->viewport()->repaint();
    QCoreApplication::processEvents();
}

// The log takes a few appends in a row at once, then one a display frame: a
// pause of a few frames lets the next go straight into the box, as a click
// after a quiet spell does.
void letTheLogCatchUp()
{
    QTest::qWait(40);
}

void echoLongFrame(benchmark::State& run, qsizetype logBytesBefore)
{
    BenchWindow bench;
    showWindow(bench);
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
        paint(log);
        letTheLogCatchUp();
        run.ResumeTiming();
        bench.window->SendFrameData(frame);
        paint(log);
    }
}

// An answer line with no line break and no blank, as a far end can send.
void BM_AppendUnbrokenLineToLog(benchmark::State& run)
{
    BenchWindow bench;
    showWindow(bench);
    auto* log = bench.control<WorkLog>("Text4");
    const QString line(run.range(0), QLatin1Char('x'));
    for (auto _ : run) {
        run.PauseTiming();
        bench.click("Command2");
        paint(log);
        letTheLogCatchUp();
        run.ResumeTiming();
        log->appendLine(line, CaretPolicy::ToEnd);
        paint(log);
    }
}

// The same line pasted by the operator into a box that already holds text.
void pasteUnbrokenLine(benchmark::State& run, const char* boxName)
{
    BenchWindow bench;
    showWindow(bench);
    auto* box = bench.control<QPlainTextEdit>(boxName);
    QGuiApplication::clipboard()->setText(QString(run.range(0), QLatin1Char('x')));
    for (auto _ : run) {
        run.PauseTiming();
        box->setPlainText(QStringLiteral("text before "));
        box->moveCursor(QTextCursor::End);
        paint(box);
        run.ResumeTiming();
        box->paste();
        paint(box);
    }
}
// 64 KB, 1 MB and 10 MB.
void unbrokenLineSizes(benchmark::internal::Benchmark* sizes)
{
    sizes->Unit(benchmark::kMillisecond)->Iterations(3)->Arg(64 << 10)->Arg(1 << 20)->Arg(10 << 20);
}

void BM_PasteUnbrokenLineIntoSendBox(benchmark::State& run)
{
    pasteUnbrokenLine(run, "Text3");
}
void BM_PasteUnbrokenLineIntoHexBox(benchmark::State& run)
{
    pasteUnbrokenLine(run, "Text5");
}

// After the paste: Ctrl+End, then the first key typed, up to the box painted.
void typeAfterUnbrokenLine(benchmark::State& run, const char* boxName)
{
    BenchWindow bench;
    showWindow(bench);
    auto* box = bench.control<QPlainTextEdit>(boxName);
    QGuiApplication::clipboard()->setText(QString(run.range(0), QLatin1Char('a')));
    for (auto _ : run) {
        run.PauseTiming();
        box->setPlainText(QStringLiteral("text before "));
        box->setFocus();
        box->moveCursor(QTextCursor::Start);
        box->paste();
        paint(box);
        run.ResumeTiming();
        QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_A);
        paint(box);
    }
}
void BM_CtrlEndAndAKeyAfterUnbrokenLineInSendBox(benchmark::State& run)
{
    typeAfterUnbrokenLine(run, "Text3");
}
void BM_CtrlEndAndAKeyAfterUnbrokenLineInHexBox(benchmark::State& run)
{
    typeAfterUnbrokenLine(run, "Text5");
}

// 合成 clicked with an unbroken line in 发送文本: from the click to the first
// byte at the far end (the frame holds the line's first 4091 bytes).
void BM_ClickToFirstByteWithUnbrokenLineInSendBox(benchmark::State& run)
{
    PtyPair pty;
    BenchWindow bench(pty.slavePath());
    showWindow(bench);
    auto* box = bench.control<QPlainTextEdit>("Text3");
    box->setPlainText(QString(run.range(0), QLatin1Char('x')));
    box->setFocus();
    paint(box);
    for (auto _ : run) {
        bench.click("Command6");
        if (pty.readAtLeast(1, std::chrono::seconds(5)).isEmpty())
            run.SkipWithError("frame did not arrive");
        run.PauseTiming();
        pty.readAtLeast(4096, std::chrono::seconds(5));
        bench.click("Command2");
        box->setFocus();
        paint(box);
        run.ResumeTiming();
    }
}

void BM_PasteUnbrokenLineIntoLog(benchmark::State& run)
{
    pasteUnbrokenLine(run, "Text4");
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
        letTheLogCatchUp();
        run.ResumeTiming();
    }
}

} // namespace

// Opening the work record, as the bench does at its start, in a folder that
// also holds `range(0)` one-byte files that are not records.
void BM_OpenRecordBesideTinyFiles(benchmark::State& run)
{
    QTemporaryDir scratch;
    const QString logs = scratch.filePath(QStringLiteral("state/ork7350/logs"));
    QDir().mkpath(logs);
    for (qint64 i = 0; i < run.range(0); ++i) {
        QFile file(logs + QStringLiteral("/tiny-%1").arg(i));
        if (file.open(QIODevice::WriteOnly))
            file.write("x");
    }
    QDateTime start = QDateTime::currentDateTime();
    for (auto _ : run) {
        start = start.addSecs(1);
        QString error;
        std::unique_ptr<ork::WorkRecord> record =
            ork::WorkRecord::open(logs, start, ork::WorkRecord::defaultBound, &error);
        run.PauseTiming();
        if (!record)
            run.SkipWithError(qPrintable(error));
        record.reset();
        run.ResumeTiming();
    }
}

BENCHMARK(BM_OpenRecordBesideTinyFiles)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Arg(0)
    ->Arg(300000);
BENCHMARK(BM_EchoOf4096ByteFrameIntoEmptyLog)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_EchoOf4096ByteFrameInto10MbLog)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ClickToBytesAtFarEnd)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_AppendUnbrokenLineToLog)->Apply(unbrokenLineSizes);
BENCHMARK(BM_PasteUnbrokenLineIntoLog)->Apply(unbrokenLineSizes);
BENCHMARK(BM_PasteUnbrokenLineIntoSendBox)->Apply(unbrokenLineSizes);
BENCHMARK(BM_PasteUnbrokenLineIntoHexBox)->Apply(unbrokenLineSizes);
BENCHMARK(BM_CtrlEndAndAKeyAfterUnbrokenLineInSendBox)->Apply(unbrokenLineSizes);
BENCHMARK(BM_CtrlEndAndAKeyAfterUnbrokenLineInHexBox)->Apply(unbrokenLineSizes);
BENCHMARK(BM_ClickToFirstByteWithUnbrokenLineInSendBox)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Arg(1 << 20)
    ->Arg(10 << 20);

int main(int argc, char** argv)
{
    return runWidgetBenchmarks(argc, argv);
}
