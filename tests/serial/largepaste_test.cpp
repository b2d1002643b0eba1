#include "support/benchwindow.h"
#include "support/ptypair.h"

#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QStringDecoder>
#include <QtTest>

#include <cstdio>

using namespace std::chrono_literals;

namespace {

// About a megabyte of text as an operator might paste it: Chinese, ASCII,
// line breaks and a character outside the BMP now and then.
QString megabyteOfText()
{
    const QString line = QStringLiteral("欢迎观看ORK7350语音合成芯片的演示，[v5]音量 test 123😀\n");
    QString text;
    while (text.size() * 2 < (1 << 20))
        text += line;
    return text;
}

int lengthField(const QByteArray& frame)
{
    return frame.size() < 3 ? -1 : (quint8(frame[1]) << 8) | quint8(frame[2]);
}

} // namespace

// A 1 MB paste into the send text: 合成 cuts it to the budget and sends
// exactly the frame it echoes, with and without the code table.
class LargePasteTest : public QObject {
    Q_OBJECT
private slots:
    void pastedMegabyteIsCutAndSentWhole_data();
    void pastedMegabyteIsCutAndSentWhole();
};

void LargePasteTest::pastedMegabyteIsCutAndSentWhole_data()
{
    QTest::addColumn<int>("encoding");
    QTest::newRow("GBK") << 1;
    QTest::newRow("Big5") << 2;
    QTest::newRow("UTF-16 LE") << 3;
}

void LargePasteTest::pastedMegabyteIsCutAndSentWhole()
{
    QFETCH(int, encoding);
    PtyPair pty;
    BenchWindow bench(pty.slavePath());
    auto* text3 = bench.control<QPlainTextEdit>("Text3");
    text3->clear();
    QGuiApplication::clipboard()->setText(megabyteOfText());
    text3->paste();
    QVERIFY(text3->toPlainText().size() * 2 >= (1 << 20));
    bench.window->chooseEntry(bench.control<QComboBox>("Combo5"), encoding);
    text3->moveCursor(QTextCursor::Start);

    QElapsedTimer clock;
    clock.start();
    bench.click("Command6");
    const qint64 clickMs = clock.elapsed();
    std::printf("合成 on a %lld-character paste, encoding %d: %lld ms\n",
                qlonglong(text3->toPlainText().size()), encoding, qlonglong(clickMs));

    const QByteArray frame = pty.readAtLeast(4096, 5s);
    QVERIFY(frame.size() > 5 && frame.size() <= 4096);
    QCOMPARE(lengthField(frame), int(frame.size()) - 3);
    QCOMPARE(quint8(frame[3]), quint8(0x01));
    QCOMPARE(quint8(frame[4]), quint8(encoding));
    QVERIFY(bench.log().startsWith(QStringLiteral("发出一帧，字节数  %1\r\n").arg(frame.size())));
    // What stays selected is what went out.
    QVERIFY(text3->textCursor().hasSelection());
    if (encoding == 1) {
        QStringDecoder gbk("GBK");
        const QString sent = gbk.decode(frame.mid(5));
        QCOMPARE(sent, text3->textCursor()
                           .selectedText()
                           .replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"))
                           .replace(QStringLiteral("😀"), QStringLiteral("?")));
    }
    QCOMPARE(pty.readAtLeast(1, 200ms), QByteArray());
}

QTEST_MAIN(LargePasteTest)
#include "largepaste_test.moc"
