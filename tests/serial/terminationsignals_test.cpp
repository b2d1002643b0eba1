#include "support/ptypair.h"

#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <csignal>

using namespace std::chrono_literals;

// The real bench, killed as a logout or `kill` does: it closes its window,
// so the port is closed and its lock file is gone.
class TerminationSignalsTest : public QObject {
    Q_OBJECT
private slots:
    void aSignalClosesThePortAndRemovesItsLock_data();
    void aSignalClosesThePortAndRemovesItsLock();
};

void TerminationSignalsTest::aSignalClosesThePortAndRemovesItsLock_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
    QTest::newRow("SIGINT") << SIGINT;
}

void TerminationSignalsTest::aSignalClosesThePortAndRemovesItsLock()
{
    QFETCH(int, signalNumber);
    if (!QFileInfo(QStringLiteral("/var/lock/")).isWritable())
        QSKIP("QSerialPort takes no lock file where /var/lock is not writable");
    PtyPair pty;
    const QString lockFile =
        QStringLiteral("/var/lock/LCK..pts_") + QFileInfo(pty.slavePath()).fileName();
    QProcess bench;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ORK7350_COM1"), pty.slavePath());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    bench.setProcessEnvironment(environment);
    bench.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    bench.start(QCoreApplication::applicationDirPath() + QStringLiteral("/ork7350-bench"));
    QVERIFY(bench.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(lockFile), 20000);

    ::kill(pid_t(bench.processId()), signalNumber);
    QVERIFY(bench.waitForFinished(20000));
    QCOMPARE(bench.exitStatus(), QProcess::NormalExit);
    QCOMPARE(bench.exitCode(), 0);
    QVERIFY2(!QFileInfo::exists(lockFile), qPrintable(lockFile));
}

QTEST_MAIN(TerminationSignalsTest)
#include "terminationsignals_test.moc"
