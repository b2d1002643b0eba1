// A serial device this user may not open, through a real QSerialPort on a
// pty, as a user outside its group and then as one inside it (setpriv).
#include "bench/portmessages.h"
#include "link/qtserialport.h"
#include "support/ptypair.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace {

// Run as another user: opens the device and prints what the bench would say.
int openAndSay(const char* device)
{
    ork::QtSerialPort port;
    port.setDevice(QString::fromLocal8Bit(device));
    const QString said = port.open() ? QStringLiteral("opened")
                                     : ork::serialPortRefusedMessage(port.openFailure(), 1, {}, {});
    std::fputs(said.toUtf8().constData(), stdout);
    return 0;
}

} // namespace

class PortPermissionTest : public QObject {
    Q_OBJECT
private slots:
    void aUserOutsideTheGroupIsToldHowToGetIn();
};

void PortPermissionTest::aUserOutsideTheGroupIsToldHowToGetIn()
{
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (::geteuid() != 0 || setpriv.isEmpty())
        QSKIP("needs root and setpriv to run as another user");
    PtyPair pty;
    const QByteArray slave = QFile::encodeName(pty.slavePath());
    // A pty is the owner's and only writable by its group; a serial device
    // is readable and writable by its group (dialout).
    QCOMPARE(::chmod(slave.constData(), 0660), 0);
    struct stat status {};
    QCOMPARE(::stat(slave.constData(), &status), 0);
    const struct group* group = ::getgrgid(status.st_gid);
    QVERIFY(group);
    const QString groupName = QString::fromLocal8Bit(group->gr_name);

    const auto openAs = [&](const QString& groups) {
        QProcess probe;
        probe.start(setpriv, {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                              groups, QCoreApplication::applicationFilePath(),
                              QStringLiteral("--open"), pty.slavePath()});
        probe.waitForFinished(30000);
        return QString::fromUtf8(probe.readAllStandardOutput() + probe.readAllStandardError());
    };
    QCOMPARE(openAs(QStringLiteral("--clear-groups")),
             QStringLiteral("没有权限打开串口 %1（Permission denied）。请把当前用户加入 %2 组："
                            "在终端运行 sudo adduser $USER %2，然后注销并重新登录")
                 .arg(pty.slavePath(), groupName));
    QCOMPARE(openAs(QStringLiteral("--groups=%1").arg(status.st_gid)), QStringLiteral("opened"));
}

int main(int argc, char** argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--open") == 0) {
        QCoreApplication app(argc, argv);
        return openAndSay(argv[2]);
    }
    QCoreApplication app(argc, argv);
    PortPermissionTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "portpermission_test.moc"
