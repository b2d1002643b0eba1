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
    void aSignalDuringTheStartUpMessageEndsTheBench_data();
    void aSignalDuringTheStartUpMessageEndsTheBench();
};

namespace {

// Whether the process has its own handler for the signal (the SigCgt mask).
bool catches(qint64 pid, int signalNumber)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:"))
            return (line.sliced(7).trimmed().toULongLong(nullptr, 16) >> (signalNumber - 1)) & 1;
    }
    return false;
}

} // namespace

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
    // The pty is new: a lock of that name was left by a killed program that
    // had the number before, and would pass for the bench's own.
    QFile::remove(lockFile);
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

void TerminationSignalsTest::aSignalDuringTheStartUpMessageEndsTheBench_data()
{
    aSignalClosesThePortAndRemovesItsLock_data();
}

// No port: start-up shows its message box and waits for OK, the window not
// yet shown. The first signal closes the box and ends the bench.
void TerminationSignalsTest::aSignalDuringTheStartUpMessageEndsTheBench()
{
    QFETCH(int, signalNumber);
    QProcess bench;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ORK7350_COM1"), QStringLiteral("/nonexistent/ork7350-com1"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    bench.setProcessEnvironment(environment);
    bench.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    bench.start(QCoreApplication::applicationDirPath() + QStringLiteral("/ork7350-bench"));
    QVERIFY(bench.waitForStarted());
    // From the moment the bench handles the signal, the box is up or on its way.
    QTRY_VERIFY_WITH_TIMEOUT(catches(bench.processId(), signalNumber), 20000);

    ::kill(pid_t(bench.processId()), signalNumber);
    QVERIFY2(bench.waitForFinished(20000), "the bench still runs after one signal");
    QCOMPARE(bench.exitStatus(), QProcess::NormalExit);
    QCOMPARE(bench.exitCode(), 0);
}

QTEST_MAIN(TerminationSignalsTest)
#include "terminationsignals_test.moc"
