#include "support/benchwindow.h"

#include <QComboBox>
#include <QScrollBar>
#include <QtTest>

// Every list and bar driven through all its values from code, and past them:
// the window neither crashes nor sends what it did not echo.
class ControlSweepTest : public QObject {
    Q_OBJECT
private slots:
    void everyComboEntryRunsItsHandler();
    void comboWithNoEntryChosen();
    void everyBarValueSendsOneTagFrame();
};

void ControlSweepTest::everyComboEntryRunsItsHandler()
{
    // Serial devices of this machine stay out of it.
    for (int port = 2; port <= 20; ++port)
        qputenv((QByteArray("ORK7350_COM") + QByteArray::number(port)).constData(),
                "/nonexistent/ork7350");
    BenchWindow bench;
    Form1& w = *bench.window;
    for (const char* name :
         {"Combo1", "Combo2", "Combo3", "Combo4", "Combo5", "Combo6", "Combo7"}) {
        auto* combo = bench.control<QComboBox>(name);
        for (int i = 0; i < combo->count(); ++i)
            w.chooseEntry(combo, i);
    }
    // Each COMn is missing here: one message per choice, the number kept.
    QCOMPARE(bench.messages.shown.size(), 1 + 20);
    QCOMPARE(w.benchState().commPortNumber, qint16(20));
    QCOMPARE(w.benchState().encodingCode, qint16(4));
    // Only the speaker list sends frames: one echo per entry.
    QCOMPARE(bench.log().count(QStringLiteral("发出一帧，字节数")), 6);
}

void ControlSweepTest::comboWithNoEntryChosen()
{
    BenchWindow bench;
    Form1& w = *bench.window;
    bench.messages.shown.clear();
    w.chooseEntry(bench.control<QComboBox>("Combo1"), -1);
    QCOMPARE(bench.messages.shown.size(), 1);
    QCOMPARE(w.benchState().commPortNumber, qint16(1));
    w.chooseEntry(bench.control<QComboBox>("Combo5"), -1);
    QCOMPARE(w.benchState().encodingCode, qint16(1));
    w.chooseEntry(bench.control<QComboBox>("Combo2"), -1);
    w.chooseEntry(bench.control<QComboBox>("Combo4"), -1);
    QCOMPARE(bench.log(), QString());
}

void ControlSweepTest::everyBarValueSendsOneTagFrame()
{
    BenchWindow bench;
    for (const char* name : {"HScroll1", "HScroll2", "HScroll3"}) {
        auto* bar = bench.control<QScrollBar>(name);
        bench.click("Command2");
        for (int v = bar->minimum() - 1; v <= bar->maximum() + 1; ++v)
            bar->setValue(v);
        // 6 → 1, then 2 .. 11: eleven changes; values outside the range are clamped.
        QCOMPARE(bar->value(), 11);
        QCOMPARE(bench.log().count(QStringLiteral("发出一帧，字节数")), 11);
    }
    bench.click("Command34");
    for (const char* name : {"HScroll1", "HScroll2", "HScroll3"})
        QCOMPARE(bench.control<QScrollBar>(name)->value(), 6);
}

QTEST_MAIN(ControlSweepTest)
#include "controlsweep_test.moc"
