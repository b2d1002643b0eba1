#include "support/benchwindow.h"
#include "support/ptypair.h"

#include <QComboBox>
#include <QtTest>

using namespace std::chrono_literals;

class SynthesisSerialTest : public QObject {
    Q_OBJECT
private slots:
    void farEndReceivesExactlyTheFrame_data();
    void farEndReceivesExactlyTheFrame();
};

void SynthesisSerialTest::farEndReceivesExactlyTheFrame_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("short synthesis")
        << u"合成"_qs << QByteArray("Command6") << QByteArray::fromHex("FD00060101BACFB3C9");
    // 2000 bytes, then 2095 in a second write.
    QTest::newRow("long synthesis")
        << u"合"_qs.repeated(5000) << QByteArray("Command6")
        << QByteArray::fromHex("FD0FFC0101") + QByteArray::fromHex("BACF").repeated(2045);
    QTest::newRow("long cache store") << u"a"_qs.repeated(4091) << QByteArray("Command10")
                                      << QByteArray::fromHex("FD0FFD3100") + QByteArray(4091, 'a');
}

void SynthesisSerialTest::farEndReceivesExactlyTheFrame()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, button);
    QFETCH(QByteArray, frame);
    PtyPair board;
    QVERIFY(board.isValid());
    BenchWindow bench(board.slavePath());
    QVERIFY(bench.messages.shown.isEmpty());
    bench.control("Command10")->show();
    bench.control<QPlainTextEdit>("Text3")->setPlainText(text);
    bench.click(button.constData());

    const QByteArray received = board.readAtLeast(frame.size(), 5s);
    QCOMPARE(received.size(), frame.size());
    QCOMPARE(received, frame);
    QCOMPARE(board.readAtLeast(1, 200ms), QByteArray());
}

QTEST_MAIN(SynthesisSerialTest)
#include "synthesis_serial_test.moc"
