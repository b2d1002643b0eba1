// The serial frame link the window and ork7350ctl both send through, on real
// pseudo-terminals: it opens the device the program hands it and nothing
// else, reads no settings, and reads answers as each program asks.
#include "link/framelink.h"
#include "support/ptypair.h"

#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

using namespace std::chrono_literals;
using ork::Answer;
using ork::FrameLink;
using ork::FrameWrites;
using ork::SerialFrameLink;
using ork::SerialLine;

namespace {

const QByteArray stopFrame = QByteArray::fromHex("FD000102");

SerialLine namedDevice(const QString& device)
{
    SerialLine line;
    line.device = device;
    return line;
}

// Every answer the link hands on, and the reads they came in.
struct HeardAnswers {
    explicit HeardAnswers(FrameLink& link)
    {
        QObject::connect(&link, &FrameLink::answersArrived,
                         [this](const QList<Answer>& answers) { reads.append(answers); });
    }
    QByteArray bytes() const
    {
        QByteArray all;
        for (const QList<Answer>& read : reads)
            for (const Answer& answer : read)
                all += answer.bytes;
        return all;
    }
    QList<QList<Answer>> reads;
};

QStringList filesUnder(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

} // namespace

class FrameLinkTest : public QObject {
    Q_OBJECT
private slots:
    void opensTheDeviceItIsHandedAndReadsNoSettings();
    void answersLeftFromBeforeTheOpenAreDroppedUnlessKept_data();
    void answersLeftFromBeforeTheOpenAreDroppedUnlessKept();
    void bytesThatComeWithinTheAnswerWaitAreReadAsOne();
};

void FrameLinkTest::opensTheDeviceItIsHandedAndReadsNoSettings()
{
    // A settings file that a reader of the numbers would write afresh (COM99
    // is no number), and a variable naming another device for COM1.
    QTemporaryDir config;
    QVERIFY(QDir(config.path()).mkpath(QStringLiteral("ork7350")));
    const QString settingsPath = config.filePath(QStringLiteral("ork7350/ork7350-bench.ini"));
    const QByteArray settings = "[ports]\nCOM99=usb:0403:6001:A1:00\nCOM1=usb:0403:6001:GONE:00\n";
    {
        QFile file(settingsPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(settings);
    }
    const QStringList filesBefore = filesUnder(config.path());
    PtyPair handed;
    PtyPair elsewhere;
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    qputenv("ORK7350_COM1", elsewhere.slavePath().toLocal8Bit());
    const auto restore = qScopeGuard([&] {
        qputenv("XDG_CONFIG_HOME", oldConfig);
        qunsetenv("ORK7350_COM1");
    });

    SerialFrameLink link{SerialLine()};
    // COM1 with no device handed: nothing opens, whatever the environment says.
    QCOMPARE(link.open(), std::optional(QStringLiteral("no serial device holds COM1")));
    QVERIFY(!link.isOpen());
    QVERIFY(!link.acceptsFrames());

    link.setDevice(3, handed.slavePath());
    QCOMPARE(link.open(), std::nullopt);
    QCOMPARE(link.name(), QStringLiteral("COM3 (%1)").arg(handed.slavePath()));
    link.send(stopFrame, FrameWrites::One);
    QCOMPARE(handed.readAtLeast(stopFrame.size(), 2s), stopFrame);
    link.close();
    QVERIFY(!link.isOpen());

    QCOMPARE(elsewhere.readAvailable(), QByteArray());
    QCOMPARE(filesUnder(config.path()), filesBefore);
    QFile file(settingsPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), settings);
}

void FrameLinkTest::answersLeftFromBeforeTheOpenAreDroppedUnlessKept_data()
{
    QTest::addColumn<bool>("dropping");
    QTest::addColumn<QByteArray>("heard");
    // ork7350ctl: a 4A from the board's power-up is not this run's answer.
    QTest::newRow("dropped") << true << QByteArray("\x41");
    // The window shows what the board said before its port was chosen.
    QTest::newRow("kept") << false << QByteArray("\x4A\x41");
}

void FrameLinkTest::answersLeftFromBeforeTheOpenAreDroppedUnlessKept()
{
    QFETCH(bool, dropping);
    QFETCH(QByteArray, heard);
    PtyPair pty;
    pty.write("\x4A");
    SerialFrameLink link(namedDevice(pty.slavePath()));
    link.setDroppingEarlierAnswers(dropping);
    HeardAnswers answers(link);
    QCOMPARE(link.open(), std::nullopt);
    QTest::qWait(50);
    pty.write("\x41");
    QTRY_VERIFY(answers.bytes().endsWith('\x41'));
    QTest::qWait(50);
    QCOMPARE(answers.bytes(), heard);
}

void FrameLinkTest::bytesThatComeWithinTheAnswerWaitAreReadAsOne()
{
    PtyPair pty;
    SerialFrameLink link(namedDevice(pty.slavePath()));
    link.setAnswerWait(300ms);
    HeardAnswers answers(link);
    QCOMPARE(link.open(), std::nullopt);
    // The version answer's text comes behind its first byte.
    pty.write("S");
    QTest::qWait(20);
    pty.write("1.0");
    QTRY_COMPARE(answers.reads.size(), 1);
    QTest::qWait(400);
    QCOMPARE(answers.reads.size(), 1);
    QCOMPARE(answers.reads[0].size(), 1);
    QCOMPARE(answers.reads[0][0].bytes, QByteArray("S1.0"));
    QCOMPARE(answers.reads[0][0].meaning, ork::AnswerMeaning::Version);

    // Off while a wait runs: that wait reads nothing, and what came is read
    // with what comes once it is back on.
    pty.write("\x41");
    QTest::qWait(20);
    link.setReadingAnswers(false);
    QTest::qWait(400);
    QCOMPARE(answers.reads.size(), 1);
    link.setReadingAnswers(true);
    pty.write("\x4F");
    QTRY_COMPARE(answers.reads.size(), 2);
    QCOMPARE(answers.bytes(), QByteArray("S1.0\x41\x4F"));
}

QTEST_GUILESS_MAIN(FrameLinkTest)
#include "framelink_test.moc"
