/*
 * Checks that text typed into the window reaches the far end of a pty as the exact frame expected,
 * and that text over the frame's budget is cut without splitting a voice tag. The first test takes
 * its text, button and bytes from a table. The second tries each cut position in five tags, sends
 * the start of the text, then selects and sends the rest.
 */
#include "support/benchwindow.h"
#include "support/ptypair.h"
#include "synthesis/frametexts.h"

#include <QComboBox>
#include <QtTest>

using namespace std::chrono_literals;

// QtTest pairs a test with its table by the "_data" ending, so the two slots must be renamed
// together.
class SynthesisSerialTest : public QObject {
    Q_OBJECT
private slots:
    void farEndReceivesExactlyTheFrame_data();
    void farEndReceivesExactlyTheFrame();
    void aCutAtTheBudgetNeverFallsInsideAVoiceTag();
};

// The length field counts the two bytes after it and the text. 合成 is four bytes in GBK, giving
// 0006. Of 5000 two-byte characters 2045 fit into 4091 bytes, giving 4090 + 2 = 0FFC.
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
    // The read above may stop once it has enough, so this one catches extra bytes that arrive
    // late.
    QCOMPARE(board.readAtLeast(1, 200ms), QByteArray());
}

void SynthesisSerialTest::aCutAtTheBudgetNeverFallsInsideAVoiceTag()
{
    // The budget (4091 bytes of GBK) ends `inside` characters into the tag:
    // 0 is just before its '[', the tag's length just after its ']'.
    for (const QString& tag : {u"[v5]"_qs, u"[s3]"_qs, u"[t7]"_qs, u"[m51]"_qs, u"[s10]"_qs}) {
        for (qsizetype inside = 0; inside <= tag.size(); ++inside) {
            const QString name = QStringLiteral("%1 cut after %2").arg(tag).arg(inside);
            // For "[v5]" and `inside` 2 there are 4089 letters, and the budget would end after
            // "[v". Only the letters are sent then. With `inside` 4, 4087 letters and the whole
            // tag fill it exactly.
            const qsizetype before = 4091 - inside;
            const QString text = u"a"_qs.repeated(before) + tag + u"合成"_qs;
            const bool tagFits = inside == tag.size();
            const qsizetype sent = tagFits ? before + tag.size() : before;

            PtyPair board;
            BenchWindow bench(board.slavePath());
            auto* text3 = bench.control<QPlainTextEdit>("Text3");
            text3->setPlainText(text);
            bench.click("Command6");
            const QByteArray expected = QByteArray::fromHex("FD") + char((sent + 2) >> 8) +
                                        char((sent + 2) & 0xFF) + QByteArray::fromHex("0101") +
                                        text.first(sent).toLatin1();
            const QByteArray received = board.readAtLeast(expected.size(), 5s);
            QVERIFY2(received == expected, qPrintable(name));
            // The window marks the part it has sent as its selection, which shows the operator
            // where the cut fell.
            QCOMPARE(text3->textCursor().selectedText(), text.first(sent));
            // The command line cuts the same text at the same place.
            QCOMPARE(ork::splitIntoFrameTexts(text, ork::TextEncoding::Gbk, 4091).first(),
                     text.first(sent));

            // The rest, selected and sent, starts with the whole tag.
            QTextCursor cursor = text3->textCursor();
            cursor.setPosition(int(sent));
            cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
            text3->setTextCursor(cursor);
            bench.click("Command6");
            // Five header bytes come before the text, and the two Chinese characters take one byte
            // more than their count each, hence the 2.
            const QByteArray rest = board.readAtLeast(5 + text.size() - sent + 2, 5s);
            QVERIFY2(rest.mid(5).startsWith(tagFits ? QByteArray("\xBA\xCF")
                                                    : text.sliced(sent, tag.size()).toLatin1()),
                     qPrintable(name));
        }
    }
}

QTEST_MAIN(SynthesisSerialTest)
#include "synthesis_serial_test.moc"
