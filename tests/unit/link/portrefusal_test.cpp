/*
 * Checks how a serial port that can't be opened is explained: which other program holds it, and
 * which kind of failure the Qt error amounts to. A temporary folder takes the place of /proc and
 * of the lock folder, so the holder lookup runs against processes the test invents. Each holder
 * case builds its own FakeSystem, because a process or lock file left from one case would change
 * the answer of the next. The failure kinds are checked against a plain file used as the device
 * node.
 */
#include "link/portrefusal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ork;

namespace {

// A /proc with the processes a test gives it, and a lock folder beside it.
class FakeSystem {
public:
    FakeSystem()
    {
        QDir(dir_.path()).mkpath(QStringLiteral("proc"));
        QDir(dir_.path()).mkpath(QStringLiteral("lock"));
        QFile node(device());
        node.open(QIODevice::WriteOnly);
    }
    QString proc() const { return dir_.filePath(QStringLiteral("proc")); }
    QString locks() const { return dir_.filePath(QStringLiteral("lock")); }
    QString device() const { return dir_.filePath(QStringLiteral("ttyUSB0")); }

    // The descriptors are symbolic links, as in the real /proc. fd/0 goes to /dev/null for every
    // process, so a lookup that took just any open file for the device would name the wrong one.
    void addProcess(qint64 pid, const char* comm, bool holdsDevice)
    {
        const QString folder = proc() + QLatin1Char('/') + QString::number(pid);
        QDir().mkpath(folder + QStringLiteral("/fd"));
        QFile name(folder + QStringLiteral("/comm"));
        name.open(QIODevice::WriteOnly);
        name.write(comm);
        name.write("\n");
        QFile::link(QStringLiteral("/dev/null"), folder + QStringLiteral("/fd/0"));
        if (holdsDevice)
            QFile::link(device(), folder + QStringLiteral("/fd/5"));
    }
    void writeLock(const QByteArray& content)
    {
        // The device's name without its folder, as under /dev.
        QFile lock(locks() + QStringLiteral("/LCK..ttyUSB0"));
        lock.open(QIODevice::WriteOnly);
        lock.write(content);
    }
    // Asks for a path that no fd link points to, so only the lock file can lead to an answer here.
    std::optional<PortHolder> holder() const
    {
        return serialPortHolder(QStringLiteral("/dev/ttyUSB0"), {locks()}, proc());
    }
    // Asks for the very path that fd/5 links to, so a process can be found by its open files.
    std::optional<PortHolder> holderByProc() const
    {
        return serialPortHolder(device(), {locks()}, proc());
    }

private:
    QTemporaryDir dir_;
};

} // namespace

TEST(SerialPortHolder, theLockFileOrProcNamesTheProgramThatHasTheDevice)
{
    {
        SCOPED_TRACE("a lock file of a live process, as Qt writes it");
        FakeSystem system;
        system.addProcess(4242, "minicom", false);
        system.writeLock("4242\nminicom\nbench-pc\n");
        EXPECT_EQ(system.holder(), (PortHolder{4242, QStringLiteral("minicom")}));
    }
    {
        SCOPED_TRACE("an old UUCP lock file: the number padded to ten places");
        FakeSystem system;
        system.addProcess(77, "cu", false);
        system.writeLock("        77\n");
        EXPECT_EQ(system.holder(), (PortHolder{77, QStringLiteral("cu")}));
    }
    {
        SCOPED_TRACE("a stale lock file names nobody");
        FakeSystem system;
        // No process 4242 was added, so the number in the file leads to no folder under proc.
        system.writeLock("4242\nminicom\nbench-pc\n");
        EXPECT_EQ(system.holder(), std::nullopt);
    }
    {
        SCOPED_TRACE("this process's own lock is not another program");
        FakeSystem system;
        const qint64 self = QCoreApplication::applicationPid();
        // Holds the device and the lock at once, so both ways of finding a holder have to leave
        // out the own process number.
        system.addProcess(self, "link_unit_tests", true);
        system.writeLock(QByteArray::number(self) + '\n');
        EXPECT_EQ(system.holder(), std::nullopt);
        EXPECT_EQ(system.holderByProc(), std::nullopt);
    }
    {
        SCOPED_TRACE("no lock file: the process with the device among its open files");
        FakeSystem system;
        system.addProcess(300, "bash", false);
        system.addProcess(301, "screen", true);
        EXPECT_EQ(system.holderByProc(), (PortHolder{301, QStringLiteral("screen")}));
    }
}

TEST(PortOpenFailure, missingAndBusyDevicesAreToldApart)
{
    QTemporaryDir dir;
    const QString device = dir.filePath(QStringLiteral("ttyUSB0"));
    QFile node(device);
    ASSERT_TRUE(node.open(QIODevice::WriteOnly));

    EXPECT_EQ(diagnosePortOpenFailure(QString(), QSerialPort::NoError, QString()).kind,
              PortOpenFailure::Kind::NoDevice);
    const PortOpenFailure missing = diagnosePortOpenFailure(
        dir.filePath(QStringLiteral("ttyUSB1")), QSerialPort::DeviceNotFoundError,
        QStringLiteral("No such file or directory"));
    EXPECT_EQ(missing.kind, PortOpenFailure::Kind::Missing);
    EXPECT_EQ(missing.reason, QStringLiteral("No such file or directory"));
    // Qt says "permission" for a lock it can't take; this user may open the node.
    EXPECT_EQ(diagnosePortOpenFailure(device, QSerialPort::PermissionError, QString()).kind,
              PortOpenFailure::Kind::Busy);
    // Same node as above, so being able to open it isn't enough for Busy: the Qt error counts too.
    EXPECT_EQ(diagnosePortOpenFailure(device, QSerialPort::OpenError, QString()).kind,
              PortOpenFailure::Kind::Other);
}
