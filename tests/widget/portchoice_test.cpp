#include "bench/portcombobox.h"
#include "bench/porttooltip.h"
#include "support/benchwindow.h"
#include "support/ptypair.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

// Combo1 looks at the devices again whenever its list drops down.
class PortChoiceTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void tooltipsShowTheDeviceOrThatNothingIsThere();
    void openingTheListLooksUpTheDevicesAgain();
    void aPortPointedAtAfterStartUpCanBeChosenAtOnce();
    void aFifoInTheSettingsFilesPlaceIsLeftAloneWithOneLine();

private:
    QTemporaryDir config_;
};

void PortChoiceTest::init()
{
    qputenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit());
    qunsetenv("ORK7350_COM3");
}

void PortChoiceTest::tooltipsShowTheDeviceOrThatNothingIsThere()
{
    using ork::portToolTip;
    using ork::resolvePort;
    ork::SerialDevice board{QStringLiteral("/dev/ttyUSB0"), QStringLiteral("usb:0403:6001:A1:00"),
                            true, QStringLiteral("FT232R USB UART"), QStringLiteral("FTDI")};
    const ork::PortAssignments numbers = {{1, board.identity}};
    QCOMPARE(portToolTip(1, resolvePort(1, {}, numbers, {board})),
             QStringLiteral("/dev/ttyUSB0 — FT232R USB UART — FTDI"));
    QCOMPARE(portToolTip(2, resolvePort(2, {}, numbers, {board})),
             QStringLiteral("COM2：没有串口设备"));
    QCOMPARE(portToolTip(1, resolvePort(1, {}, numbers, {})),
             QStringLiteral("COM1：设备未连接（此编号留给 usb:0403:6001:A1:00）"));
    const auto env = [](const QString&) { return QStringLiteral("/dev/pts/3"); };
    QCOMPARE(portToolTip(4, resolvePort(4, env, numbers, {board})),
             QStringLiteral("/dev/pts/3（由环境变量ORK7350_COM4指定）"));
}

void PortChoiceTest::openingTheListLooksUpTheDevicesAgain()
{
    BenchWindow bench;
    auto* combo = bench.control<PortComboBox>("Combo1");
    QCOMPARE(combo->itemData(0, Qt::ToolTipRole).toString(),
             QStringLiteral("/nonexistent/ork7350-com1（由环境变量ORK7350_COM1指定）"));
    QCOMPARE(combo->itemData(2, Qt::ToolTipRole).toString(), QStringLiteral("COM3：没有串口设备"));

    qputenv("ORK7350_COM3", "/dev/pts/99");
    combo->showPopup();
    QCOMPARE(combo->itemData(2, Qt::ToolTipRole).toString(),
             QStringLiteral("/dev/pts/99（由环境变量ORK7350_COM3指定）"));
    combo->hidePopup();
}

void PortChoiceTest::aPortPointedAtAfterStartUpCanBeChosenAtOnce()
{
    BenchWindow bench;
    PtyPair pty;
    qputenv("ORK7350_COM3", pty.slavePath().toLocal8Bit());
    bench.messages.shown.clear();
    bench.window->chooseEntry(bench.control<QComboBox>("Combo1"), 2);
    QVERIFY(bench.messages.shown.isEmpty());
    bench.click("Command7");
    QCOMPARE(pty.readAtLeast(4, std::chrono::seconds(2)), QByteArray::fromHex("FD000102"));
}

void PortChoiceTest::aFifoInTheSettingsFilesPlaceIsLeftAloneWithOneLine()
{
    const QString file = config_.filePath(QStringLiteral("ork7350/ork7350-bench.ini"));
    QVERIFY(QDir().mkpath(QFileInfo(file).path()));
    QFile::remove(file);
    QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    {
        // Reading a FIFO with no writer would hold the window before it shows.
        BenchWindow bench;
        auto* combo = bench.control<PortComboBox>("Combo1");
        combo->showPopup();
        combo->hidePopup();
        bench.window->chooseEntry(combo, 1);
        QCOMPARE(bench.log().count(QStringLiteral("端口号设置文件未读写：") + file +
                                   QStringLiteral(" is a FIFO")),
                 1);
    }
    struct stat status {};
    QCOMPARE(::stat(QFile::encodeName(file).constData(), &status), 0);
    QVERIFY(S_ISFIFO(status.st_mode));
    QFile::remove(file);
}

QTEST_MAIN(PortChoiceTest)
#include "portchoice_test.moc"
