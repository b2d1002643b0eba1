// The click of 合成: how long its handler runs (the frame handed to the
// serial port, then echoed) and when the frame's last byte reaches the far
// end, against the time the frame then needs on the wire at 115200 bit/s.
#include "support/benchwindow.h"
#include "support/farend.h"
#include "support/ptypair.h"
#include "synthesis/codetablefile.h"
#include "synthesis/textencoder.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>

#include "support/benchmarkmain.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

using namespace std::chrono_literals;

namespace {

// 10 bits per byte on an 8N1 line.
double wireMilliseconds(qsizetype bytes)
{
    // A frame of 4096 bytes gives 40960 bits, so about 355.6 ms.
    return double(bytes) * 10.0 / 115200.0 * 1000.0;
}

// The division rounds down, so one more copy keeps the text from falling short before it is
// trimmed: 1 << 20 characters over a 34-character line give 30841 copies, 1048594 characters, of
// which the last 18 go.
QString mixedText(qsizetype characters)
{
    const QString line = u"欢迎观看ORK7350语音合成芯片的演示，这是一段用来测试的文本。"_qs + u'\n';
    QString text = line.repeated(characters / line.size() + 1);
    text.truncate(characters);
    return text;
}

// `encoding` is an entry of Combo5. The reported time is the click handler's alone; the arrival of
// the last byte goes into counters, since it falls after the handler's span.
void clickSynthesis(benchmark::State& state, const QString& text, int encoding)
{
    // Declared before the window so that it is destroyed after it: the window works on this pair's
    // slave path.
    PtyPair board;
    BenchWindow bench(board.slavePath());
    auto* text3 = bench.control<QPlainTextEdit>("Text3");
    text3->setPlainText(text);
    bench.window->chooseEntry(bench.control<QComboBox>("Combo5"), encoding);
    auto* command6 = bench.control<QPushButton>("Command6");

    // The frame's size, from a first click.
    command6->click();
    const qsizetype frameBytes = bench.window->benchState().frameLastIndex + 1;
    // Takes the first frame off the line, so that its bytes are not counted towards the first
    // measured click.
    if (board.readAtLeast(frameBytes, 5s).size() != frameBytes)
        state.SkipWithError("the frame did not arrive");
    bench.click("Command2");

    double clickSeconds = 0;
    double lastByteMs = 0;
    for (auto _ : state) {
        // Nothing selected: every click selects the whole text and cuts it.
        text3->moveCursor(QTextCursor::Start);
        // Built before the timer starts, so that setting it up is not charged to the click.
        FarEnd farEnd(board, frameBytes);
        QElapsedTimer timer;
        timer.start();
        command6->click();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        clickSeconds += seconds;
        // Outside the time already taken, and needed before the byte count and last arrival are
        // read.
        farEnd.wait();
        if (farEnd.bytes() != frameBytes)
            state.SkipWithError("the frame did not arrive");
        lastByteMs += farEnd.lastMs();
        bench.click("Command2");
    }
    const double clickMs = clickSeconds * 1000.0 / double(state.iterations());
    const double toLastByteMs = lastByteMs / double(state.iterations());
    state.counters["frame_bytes"] = double(frameBytes);
    state.counters["click_ms"] = clickMs;
    state.counters["last_byte_ms"] = toLastByteMs;
    state.counters["wire_ms"] = wireMilliseconds(frameBytes);
    // 100 means the last byte came after just the wire time, 200 after twice that.
    state.counters["last_byte_per_wire_%"] = 100.0 * toLastByteMs / wireMilliseconds(frameBytes);
}

void cutAndEncode(benchmark::State& state, const QString& text, ork::TextEncoding encoding)
{
    // Finds the table beside the executable, whatever the working directory.
    const auto folder = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    const QString table = QString::fromStdString((folder / "GBKToBig5AndUnicode.dat").string());
    for (auto _ : state) {
        // The cut is inside the loop, so its cost is part of the figure.
        const ork::TextCut cut = ork::cutToBudget(text, encoding, ork::serialTextBudget);
        auto encoded = ork::encodeRequestText(table, QStringView(text).first(cut.length), encoding,
                                              ork::serialTextBudget);
        benchmark::DoNotOptimize(encoded.text);
    }
}

// 合 takes two bytes in GBK, Big5 and UTF-16 alike, so each encoding gets 10000 bytes of input.
const QString fiveThousand = u"合"_qs.repeated(5000);

BENCHMARK_CAPTURE(clickSynthesis, GBK_5000_characters, fiveThousand, 1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(clickSynthesis, BIG5_5000_characters, fiveThousand, 2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(clickSynthesis, UTF16LE_5000_characters, fiveThousand, 3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// The text is built when the function is entered, ahead of the timed loop. The count is fixed
// because the library would otherwise repeat until the short click times add up to its minimum,
// waiting for a whole frame each time.
BENCHMARK_CAPTURE(clickSynthesis, GBK_1MB_paste, mixedText(1 << 20), 1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK_CAPTURE(cutAndEncode, GBK_5000_characters, fiveThousand, ork::TextEncoding::Gbk)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(cutAndEncode, BIG5_5000_characters, fiveThousand, ork::TextEncoding::Big5)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(cutAndEncode, UTF16LE_5000_characters, fiveThousand,
                  ork::TextEncoding::Utf16LittleEndian)
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return runWidgetBenchmarks(argc, argv);
}
