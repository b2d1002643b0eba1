// What the marks in 发送文本 cost: a text of 1 MB marked again when 编码选择
// changes and after a key typed into it, and a paste of 10 MB, each with the
// marks (/1) and with the highlighter taken off the box (/0), up to the box
// painted. Texts: Chinese in lines of 80 characters, one line of 1 MB, and
// unbroken lines of letters as the long-line figures use; one character in
// a thousand is one Big5 has no form for, and one in a thousand a malformed
// tag.
#include "bench/sendboxmarks.h"
#include "support/benchwindow.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>

#include "support/benchmarkmain.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int big5Entry = 2;
constexpr int gbkEntry = 1;

void paint(QPlainTextEdit* box)
{
    box->viewport()->repaint();
    QCoreApplication::processEvents();
}

// `characters` of Chinese with a line break every `lineLength` (0: none),
// marks in Big5 sprinkled through it.
QString chineseText(qsizetype characters, int lineLength)
{
    const QString sample = u"欢迎观看语音合成芯片的演示，请选择楼层。现在音量是三，语速是八。"_qs;
    QString text;
    text.reserve(characters);
    while (text.size() < characters) {
        const qsizetype i = text.size();
        if (lineLength > 0 && i % lineLength == lineLength - 1)
            text += u'\n';
        else if (i % 1000 == 500)
            text += u'酶';
        else if (i % 1000 == 900)
            text += u"[v11]"_qs;
        else
            text += sample[i % sample.size()];
    }
    text.truncate(characters);
    return text;
}

struct MarksBench : BenchWindow {
    explicit MarksBench(bool marked)
    {
        window->show();
        QCoreApplication::processEvents();
        if (!marked)
            delete window->findChild<ork::SendBoxMarks*>(u"Text3Marks"_qs);
    }
    QPlainTextEdit* box() const { return control<QPlainTextEdit>("Text3"); }
    void chooseEncoding(int entry) const
    {
        window->chooseEntry(control<QComboBox>("Combo5"), entry);
    }
};

// 编码选择 from GBK to Big5 with 1 MB in the box: what shows marked again.
void BM_ChangeEncodingWith1MbText(benchmark::State& run)
{
    MarksBench bench(run.range(0) != 0);
    bench.box()->setPlainText(chineseText(1 << 20, int(run.range(1))));
    paint(bench.box());
    for (auto _ : run) {
        run.PauseTiming();
        bench.chooseEncoding(gbkEntry);
        paint(bench.box());
        run.ResumeTiming();
        bench.chooseEncoding(big5Entry);
        paint(bench.box());
    }
}

// A key typed at the end of 1 MB in Big5: the change marked, the box painted.
void BM_KeyAfter1MbText(benchmark::State& run)
{
    MarksBench bench(run.range(0) != 0);
    bench.chooseEncoding(big5Entry);
    bench.box()->setPlainText(chineseText(1 << 20, int(run.range(1))));
    bench.box()->setFocus();
    bench.box()->moveCursor(QTextCursor::End);
    paint(bench.box());
    for (auto _ : run) {
        QTest::keyClick(bench.box(), Qt::Key_A);
        paint(bench.box());
    }
}

// A paste of 10 MB into the box in Big5, as the long-line figures paste.
void BM_Paste10Mb(benchmark::State& run)
{
    MarksBench bench(run.range(0) != 0);
    bench.chooseEncoding(big5Entry);
    const bool letters = run.range(1) == 0;
    QGuiApplication::clipboard()->setText(letters ? QString(10 << 20, u'x')
                                                  : chineseText(10 << 20, int(run.range(1))));
    // The first paste of a run pays for the clipboard's and the allocator's
    // first use, whichever variant comes first.
    bench.box()->paste();
    paint(bench.box());
    for (auto _ : run) {
        run.PauseTiming();
        bench.box()->setPlainText(u"text before "_qs);
        bench.box()->moveCursor(QTextCursor::End);
        paint(bench.box());
        run.ResumeTiming();
        bench.box()->paste();
        paint(bench.box());
    }
}

void withAndWithoutMarks(benchmark::internal::Benchmark* b, std::initializer_list<int> lines)
{
    b->ArgNames({"marked", "line"})->Unit(benchmark::kMillisecond)->Iterations(3);
    for (const int line : lines)
        for (const int marked : {0, 1})
            b->Args({marked, line});
}

} // namespace

BENCHMARK(BM_ChangeEncodingWith1MbText)->Apply([](auto* b) { withAndWithoutMarks(b, {80, 0}); });
BENCHMARK(BM_KeyAfter1MbText)->Apply([](auto* b) { withAndWithoutMarks(b, {80, 0}); });
// line 0: unbroken letters; 80: Chinese in lines; 1: Chinese in one line
BENCHMARK(BM_Paste10Mb)->Apply([](auto* b) { withAndWithoutMarks(b, {0, 80, 1 << 30}); });

int main(int argc, char** argv)
{
    return runWidgetBenchmarks(argc, argv);
}
