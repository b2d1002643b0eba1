/*
 * Moves the three scroll bars and the Combo4 list as an operator would and checks the tag frame
 * each change logs at once. A tag is ASCII text in brackets, such as [v6], sent in a frame that
 * starts like a synthesis frame with encoding byte 01. The bars run from 1 to 11 and send their
 * value minus one, so 11 gives the two-digit 10 and a frame one byte longer. Command34 sends [d]
 * and returns the bars to 6. The log accumulates, so tests empty it with Command2 after their
 * setup.
 */
#include "support/benchwindow.h"
#include "support/testbytes.h"

#include <QComboBox>
#include <QScrollBar>
#include <QtTest>

namespace {

// A click on the bar's right or left arrow, as the operator steps it.
void stepRight(QScrollBar* bar)
{
    // Two pixels in from the right edge and at half height, which falls on the arrow rather than
    // on the track, where a click would move by a page.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - 2, bar->height() / 2));
}
void stepLeft(QScrollBar* bar)
{
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(1, bar->height() / 2));
}

} // namespace

class VoiceTagsTest : public QObject {
    Q_OBJECT
private slots:
    void eachBarSendsItsTagAtOnce_data();
    void eachBarSendsItsTagAtOnce();
    void volumeStepsTenElevenTenChangeTheFrameLength();
    void speedAtItsMinimumSendsS0();
    void choosingSpeakersSendsM3AndM51ToM55();
    void tagFramesKeepEncodingByteOneWhateverCombo5Shows();
    void resetSendsExactlyOneDFrameAndPutsTheBarsBack();
};

void VoiceTagsTest::eachBarSendsItsTagAtOnce_data()
{
    QTest::addColumn<QString>("bar");
    QTest::addColumn<QString>("stepUp");
    QTest::addColumn<QString>("stepDown");
    // 5B 76 36 5D is [v6], sent for value 7; stepping back to 6 sends [v5]. The other rows differ
    // in the letter alone, s or t.
    QTest::newRow("volume") << "HScroll1"
                            << "FD 00 06 01 01 5B 76 36 5D"
                            << "FD 00 06 01 01 5B 76 35 5D";
    QTest::newRow("speed") << "HScroll2"
                           << "FD 00 06 01 01 5B 73 36 5D"
                           << "FD 00 06 01 01 5B 73 35 5D";
    QTest::newRow("tone") << "HScroll3"
                          << "FD 00 06 01 01 5B 74 36 5D"
                          << "FD 00 06 01 01 5B 74 35 5D";
}

void VoiceTagsTest::eachBarSendsItsTagAtOnce()
{
    QFETCH(QString, bar);
    QFETCH(QString, stepUp);
    QFETCH(QString, stepDown);
    BenchWindow bench;
    auto* scrollBar = bench.control<QScrollBar>(bar.toLatin1().constData());
    stepRight(scrollBar);
    QCOMPARE(scrollBar->value(), 7);
    QCOMPARE(bench.log(), echo(stepUp.toLatin1().constData()));
    QCOMPARE(bench.window->benchState().frameLastIndex, qint16(8));
    stepLeft(scrollBar);
    // Both frames are expected in the order of the clicks, as nothing cleared the log between
    // them.
    QCOMPARE(bench.log(),
             echo(stepUp.toLatin1().constData()) + echo(stepDown.toLatin1().constData()));
}

void VoiceTagsTest::volumeStepsTenElevenTenChangeTheFrameLength()
{
    BenchWindow bench;
    auto* volume = bench.control<QScrollBar>("HScroll1");
    // Moves to 10 by program, then empties the log, so that whatever this move sent does not count
    // below.
    volume->setValue(10);
    bench.click("Command2");
    stepRight(volume);
    // Value 11 sends [v10], whose second digit makes the length 7 and the last index 9. The step
    // back to 10 sends [v9], and both must shrink again.
    QCOMPARE(bench.log(), echo("FD 00 07 01 01 5B 76 31 30 5D"));
    QCOMPARE(bench.window->benchState().frameLastIndex, qint16(9));
    stepRight(volume); // already at 11: no change, no frame
    stepLeft(volume);
    QCOMPARE(bench.log(),
             echo("FD 00 07 01 01 5B 76 31 30 5D") + echo("FD 00 06 01 01 5B 76 39 5D"));
    QCOMPARE(bench.window->benchState().frameLastIndex, qint16(8));
}

void VoiceTagsTest::speedAtItsMinimumSendsS0()
{
    BenchWindow bench;
    auto* speed = bench.control<QScrollBar>("HScroll2");
    QTest::keyClick(speed, Qt::Key_Home);
    QCOMPARE(speed->value(), 1);
    QCOMPARE(bench.log(), echo("FD 00 06 01 01 5B 73 30 5D"));
}

void VoiceTagsTest::choosingSpeakersSendsM3AndM51ToM55()
{
    BenchWindow bench;
    auto* speaker = bench.control<QComboBox>("Combo4");
    QCOMPARE(speaker->currentText(), QStringLiteral("Lenavi"));
    QString expected;
    for (int entry = 1; entry <= 5; ++entry) {
        QTest::keyClick(speaker, Qt::Key_Down);
        QCOMPARE(speaker->currentIndex(), entry);
        // Entries 1 to 5 give the digits 31 to 35, so entry 3 sends 5B 6D 35 33 5D, which is
        // [m53].
        expected += echo(QStringLiteral("FD 00 07 01 01 5B 6D 35 %1 5D")
                             .arg(0x30 + entry, 2, 16)
                             .toLatin1()
                             .constData());
    }
    QCOMPARE(bench.log(), expected);
    // Entry 0 breaks the pattern: it sends [m3], as checked below, and not [m50].
    QVERIFY(!bench.log().contains(QStringLiteral("5B 6D 35 30 5D")));

    bench.click("Command2");
    QTest::keyClick(speaker, Qt::Key_Home);
    QCOMPARE(bench.log(), echo("FD 00 06 01 01 5B 6D 33 5D"));
    QCOMPARE(bench.window->benchState().frameLastIndex, qint16(8));

    bench.click("Command2");
    bench.window->chooseEntry(speaker, 4);
    QCOMPARE(speaker->currentText(), QStringLiteral("Quaddo"));
    QCOMPARE(bench.log(), echo("FD 00 07 01 01 5B 6D 35 34 5D"));
}

void VoiceTagsTest::tagFramesKeepEncodingByteOneWhateverCombo5Shows()
{
    BenchWindow bench;
    for (int encoding : {2, 3, 4}) {
        bench.window->chooseEntry(bench.control<QComboBox>("Combo5"), encoding);
        bench.click("Command2");
        // End takes the bar to 11, hence [t10]. The Command34 click that follows puts it back to
        // 6, so in the next round End is a change again and sends a frame.
        QTest::keyClick(bench.control<QScrollBar>("HScroll3"), Qt::Key_End);
        bench.click("Command34");
        QCOMPARE(bench.log(),
                 echo("FD 00 07 01 01 5B 74 31 30 5D") + echo("FD 00 05 01 01 5B 64 5D"));
    }
}

void VoiceTagsTest::resetSendsExactlyOneDFrameAndPutsTheBarsBack()
{
    BenchWindow bench;
    // Takes the speaker and all three bars off their defaults, so that the reset has something to
    // move on each bar.
    bench.window->chooseEntry(bench.control<QComboBox>("Combo4"), 3);
    bench.control<QScrollBar>("HScroll1")->setValue(1);
    bench.control<QScrollBar>("HScroll2")->setValue(11);
    bench.control<QScrollBar>("HScroll3")->setValue(3);
    bench.click("Command2");

    bench.click("Command34");
    // Three bars jump back to 6 during this click, yet none of them may log its own tag beside the
    // [d] frame.
    QCOMPARE(bench.log(), echo("FD 00 05 01 01 5B 64 5D"));
    QCOMPARE(bench.window->benchState().frameLastIndex, qint16(7));
    for (const char* bar : {"HScroll1", "HScroll2", "HScroll3"})
        QCOMPARE(bench.control<QScrollBar>(bar)->value(), 6);
    // The reset covers the bars alone; the speaker list keeps its entry.
    QCOMPARE(bench.control<QComboBox>("Combo4")->currentIndex(), 3);
    QVERIFY(bench.window->benchState().attributeTagsArmed);

    // Armed again: the next move sends its tag.
    stepRight(bench.control<QScrollBar>("HScroll1"));
    QCOMPARE(bench.log(), echo("FD 00 05 01 01 5B 64 5D") + echo("FD 00 06 01 01 5B 76 36 5D"));
    // With the bars already at 6, the reset still sends its one frame.
    bench.click("Command2");
    // Brings the bar from 7 back to 6, so the reset below changes no value and its frame cannot
    // depend on a bar moving.
    stepLeft(bench.control<QScrollBar>("HScroll1"));
    bench.click("Command2");
    bench.click("Command34");
    QCOMPARE(bench.log(), echo("FD 00 05 01 01 5B 64 5D"));
}

QTEST_MAIN(VoiceTagsTest)
#include "voicetags_test.moc"
