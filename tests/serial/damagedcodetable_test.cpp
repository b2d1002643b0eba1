#include "support/benchwindow.h"
#include "support/ptypair.h"

#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <filesystem>
#include <optional>

using namespace std::chrono_literals;

namespace {

const QString damagedMessage =
    QStringLiteral("您目前选择的编码是Big5或Unicode（见界面右下角的编码选择）！ "
                   "GBKToBig5AndUnicode.dat文件已损坏！ "
                   "无法解析文件编码！ 请选择GBK编码，再合成，或重新安装本程序！");
const QString missingMessage =
    QStringLiteral("您目前选择的编码是Big5或Unicode（见界面右下角的编码选择）！ "
                   "找不到GBKToBig5AndUnicode.dat文件！ "
                   "无法解析文件编码！ 请选择GBK编码，再合成！");

QByteArray builtCodeTable()
{
    const auto folder = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    QFile file(QString::fromStdString((folder / "GBKToBig5AndUnicode.dat").string()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// "A合成" in a synthesis frame of each encoding.
QByteArray frame(int encoding, const QByteArray& text)
{
    const int length = int(text.size()) + 2;
    return QByteArray::fromHex("FD") + char(length >> 8) + char(length & 0xFF) + '\x01' +
           char(encoding) + text;
}

} // namespace

// The code table beside the bench, damaged in the ways a disk or a copy can
// damage it; what reaches the board and what the operator is told.
class DamagedCodeTableTest : public QObject {
    Q_OBJECT
private slots:
    void damagedTableShowsTheMessageAndSendsNothing_data();
    void damagedTableShowsTheMessageAndSendsNothing();
    void tableChangedWhileTheBenchRunsCountsAtTheNextClick();

private:
    struct Bench {
        explicit Bench(const QByteArray& table) : window(board.slavePath())
        {
            QFile file(folder.filePath(u"GBKToBig5AndUnicode.dat"_qs));
            if (file.open(QIODevice::WriteOnly))
                file.write(table);
            window.window->setCodeTableFolder(folder.path());
            window.control<QPlainTextEdit>("Text3")->setPlainText(u"A合成"_qs);
        }
        // What reaches the board when the operator sends in `encoding`:
        // `expected`'s size in bytes, or nothing at all when that is empty.
        QByteArray send(int encoding, qsizetype expected = 0)
        {
            window.window->chooseEntry(window.control<QComboBox>("Combo5"), encoding);
            window.click("Command6");
            return expected == 0 ? board.readAtLeast(1, 300ms) : board.readAtLeast(expected, 5s);
        }

        // The file the next request reads: `table`, none at all, or a FIFO
        // no one writes to.
        void replaceTable(const std::optional<QByteArray>& table, bool fifo = false)
        {
            const QString path = folder.filePath(u"GBKToBig5AndUnicode.dat"_qs);
            QFile::remove(path);
            if (fifo) {
                QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
                return;
            }
            QFile file(path);
            if (table && file.open(QIODevice::WriteOnly))
                file.write(*table);
        }

        PtyPair board;
        QTemporaryDir folder;
        BenchWindow window;
    };
};

void DamagedCodeTableTest::damagedTableShowsTheMessageAndSendsNothing_data()
{
    const QByteArray built = builtCodeTable();
    QCOMPARE(built.size(), 96264);
    QTest::addColumn<QByteArray>("table");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("first record only") << built.first(4);
    QTest::newRow("cut before the record of 合") << built.first(44120);
    QTest::newRow("cut inside the record of 合") << built.first(44123);
    QTest::newRow("one byte short") << built.first(96263);
    QTest::newRow("one byte too many") << built + 'x';
    // The right size, but no GBK table: it would send 启动 as 3F 3F.
    QTest::newRow("all zero") << QByteArray(96264, '\0');
    QTest::newRow("one record off") << built.sliced(4) + QByteArray(4, '\0');
}

void DamagedCodeTableTest::damagedTableShowsTheMessageAndSendsNothing()
{
    QFETCH(QByteArray, table);
    Bench bench(table);
    QVERIFY(bench.board.isValid());
    QVERIFY(bench.window.messages.shown.isEmpty());
    for (const int encoding : {2, 3, 4}) {
        QCOMPARE(bench.send(encoding), QByteArray());
        QCOMPARE(bench.window.messages.shown, QStringList(damagedMessage));
        QCOMPARE(bench.window.log(), QString());
        bench.window.messages.shown.clear();
    }
    // GBK needs no table.
    const QByteArray gbk = frame(1, "A\xBA\xCF\xB3\xC9");
    QCOMPARE(bench.send(1, gbk.size()).toHex(' '), gbk.toHex(' '));
    QVERIFY(bench.window.messages.shown.isEmpty());
}

// The table is read for each request, not once: one damaged, removed or
// reinstalled while the bench runs is what the next click finds.
void DamagedCodeTableTest::tableChangedWhileTheBenchRunsCountsAtTheNextClick()
{
    const QByteArray built = builtCodeTable();
    QCOMPARE(built.size(), 96264);
    Bench bench(built);
    QVERIFY(bench.board.isValid());
    const QByteArray big5 = frame(2, "A\xA6\x58\xA6\xA8");
    const struct {
        std::optional<QByteArray> table;
        QString message; // empty: the frame goes out
        bool fifo = false;
    } steps[] = {{built, {}},
                 {built.first(44123), damagedMessage},
                 {std::nullopt, missingMessage},
                 // A FIFO in its place is no table that went missing: it is told damaged.
                 {built, {}},
                 {built + 'x', damagedMessage},
                 {std::nullopt, damagedMessage, true},
                 {built, {}}};
    for (const auto& step : steps) {
        bench.replaceTable(step.table, step.fifo);
        bench.window.messages.shown.clear();
        if (step.message.isEmpty()) {
            QCOMPARE(bench.send(2, big5.size()).toHex(' '), big5.toHex(' '));
            QVERIFY(bench.window.messages.shown.isEmpty());
        } else {
            QCOMPARE(bench.send(2), QByteArray());
            QCOMPARE(bench.window.messages.shown, QStringList(step.message));
        }
    }
}

QTEST_MAIN(DamagedCodeTableTest)
#include "damagedcodetable_test.moc"
