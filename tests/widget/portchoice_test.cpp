/*
 * Checks how COM numbers are matched to serial devices and how the outcome is told to the
 * operator, in tooltips, refusal messages, log lines and the settings file that keeps the numbers.
 * The first tests call the ork functions directly with made-up devices; the later ones build a
 * BenchWindow and drive Combo1. The settings file is found through XDG_CONFIG_HOME, which init()
 * points at a temporary folder shared by the whole run. A test therefore prepares its file before
 * building the window, and changes the environment afterwards only when that late change is what
 * it checks.
 */
#include "bench/portcombobox.h"
#include "bench/portmessages.h"
#include "bench/porttooltip.h"
#include "link/usblink.h"
#include "support/benchwindow.h"
#include "support/ptypair.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

// Combo1 looks at the devices again whenever its list drops down.
class PortChoiceTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function. ORK7350_COM3 is cleared because two tests set
    // it, and the value would otherwise carry over into those that follow.
    void init();
    void tooltipsShowTheDeviceOrThatNothingIsThere();
    void aRefusedPortSaysWhyAndWhatToDo();
    void theUsbRemedyDependsOnTheRule();
    void openingTheListLooksUpTheDevicesAgain();
    void aPortPointedAtAfterStartUpCanBeChosenAtOnce();
    void aNumberTheOperatorChoosesIsNoLongerProvisional();
    void aFifoInTheSettingsFilesPlaceIsLeftAloneWithOneLine();
    void aSettingsFileOver1MiBIsLeftExactlyAsItIsWithOneLine();

private:
    // It lives as long as the test object, so a settings file left by one test is still there for
    // the next. A test that needs the file in a given state has to bring that about itself.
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
    // Number 1 is tied to the board's identity, not to its path, so it stays kept for the board
    // while the board is away.
    const ork::PortAssignments numbers = {{1, board.identity}};
    QCOMPARE(portToolTip(1, resolvePort(1, {}, numbers, {board})),
             QStringLiteral("/dev/ttyUSB0 — FT232R USB UART — FTDI"));
    // The one device present already belongs to number 1, so number 2 finds nothing.
    QCOMPARE(portToolTip(2, resolvePort(2, {}, numbers, {board})),
             QStringLiteral("COM2：没有串口设备"));
    QCOMPARE(portToolTip(1, resolvePort(1, {}, numbers, {})),
             QStringLiteral("COM1：设备未连接（此编号留给 usb:0403:6001:A1:00）"));
    ork::ResolvedPort named = resolvePort(1, {}, numbers, {});
    // Without a name the tooltip above falls back on the bare identity; with one, the name takes
    // its place.
    named.reservedForName = board.description;
    QCOMPARE(portToolTip(1, named),
             QStringLiteral("COM1：设备未连接（此编号留给 FT232R USB UART）"));
    // This lookup answers with the same path whatever it is asked. Number 4 has no entry in
    // `numbers` and still resolves, so the environment needs no assignment.
    const auto env = [](const QString&) { return QStringLiteral("/dev/pts/3"); };
    QCOMPARE(portToolTip(4, resolvePort(4, env, numbers, {board})),
             QStringLiteral("/dev/pts/3（由环境变量ORK7350_COM4指定）"));
}

void PortChoiceTest::aRefusedPortSaysWhyAndWhatToDo()
{
    using Kind = ork::PortOpenFailure::Kind;
    const QString serialPort =
        QStringLiteral("串口不存在或被占用,若电脑没有串口，请使用USB转串口设备");
    const QString usb0 = QStringLiteral("/dev/ttyUSB0");
    ork::SerialDevice other{QStringLiteral("/dev/ttyUSB1"),
                            QStringLiteral("usb:10c4:ea60:B2:00"),
                            true,
                            QStringLiteral("CP2102 USB to UART"),
                            {}};
    ork::SerialDevice uart{
        QStringLiteral("/dev/ttyS0"), QStringLiteral("tty:/dev/ttyS0"), false, {}, {}};
    // COM1 belongs to a board that is not among the devices, so it is known only by its identity
    // and the name kept in the last map. COM3's device has no description, which is why the
    // expected list shows its path alone.
    const ork::PortTable twoThere{
        {other, uart},
        {{1, QStringLiteral("usb:0403:6001:A1:00")}, {2, other.identity}, {3, uart.identity}},
        {{1, QStringLiteral("FT232R USB UART")}}};
    ork::ResolvedPort keptForBoard;
    keptForBoard.reservedFor = QStringLiteral("usb:0403:6001:A1:00");
    keptForBoard.reservedForName = QStringLiteral("FT232R USB UART");

    // Each failure is put into words twice: `message` is the full text for the operator, and
    // `logLine` is the reason set inside the line about the frame that was not sent.
    struct Case {
        const char* name;
        ork::PortOpenFailure failure;
        ork::PortTable table;
        ork::ResolvedPort port;
        QString message;
        QString logLine;
    };
    // The failure's initialisers are the kind, the device, the system's reason, the group to join
    // and the program holding the port. The reason is quoted only for a refused permission: the
    // first busy row has one too, but neither of its expected texts repeats it. With no holder
    // known, the busy message is the general text alone.
    const Case cases[] = {
        {"not permitted: the device, the reason and the remedy",
         {Kind::NotPermitted,
          usb0,
          QStringLiteral("Permission denied"),
          QStringLiteral("dialout"),
          {}},
         {},
         {},
         QStringLiteral(
             "没有权限打开串口 /dev/ttyUSB0（Permission denied）。请把当前用户加入 dialout "
             "组：在终端运行 sudo adduser $USER dialout，然后注销并重新登录"),
         QStringLiteral("没有权限打开 /dev/ttyUSB0，需加入 dialout 组")},
        {"busy, with the program that has it",
         {Kind::Busy,
          usb0,
          QStringLiteral("Permission error while locking the device"),
          {},
          ork::PortHolder{4242, QStringLiteral("minicom")}},
         {},
         {},
         serialPort +
             QStringLiteral("\n/dev/ttyUSB0 正被程序 minicom（进程 4242）占用，请先关闭它"),
         QStringLiteral("/dev/ttyUSB0 正被程序 minicom（进程 4242）占用，请先关闭它")},
        {"busy, nobody to name",
         {Kind::Busy, usb0, {}, {}, {}},
         {},
         {},
         serialPort,
         QStringLiteral("/dev/ttyUSB0 正被其他程序占用")},
        {"missing",
         {Kind::Missing, usb0, {}, {}, {}},
         {},
         {},
         serialPort,
         QStringLiteral("/dev/ttyUSB0 不存在")},
        {"COM1 kept for the absent board, other adapters present",
         {Kind::NoDevice, {}, {}, {}, {}},
         twoThere,
         keptForBoard,
         serialPort +
             QStringLiteral("\nCOM1 留给未连接的设备 FT232R USB UART。现有串口设备："
                            "COM2（/dev/ttyUSB1，CP2102 USB to UART）、COM3（/dev/ttyS0）。"
                            "请在端口号中选择开发板所在的端口"),
         QStringLiteral("COM1 没有串口设备")},
        {"COM1 kept for the absent board, nothing present",
         {Kind::NoDevice, {}, {}, {}, {}},
         {},
         keptForBoard,
         serialPort +
             QStringLiteral("\nCOM1 留给未连接的设备 FT232R USB UART，现在没有连接其他串口设备"),
         QStringLiteral("COM1 没有串口设备")},
        {"no device and nothing kept",
         {Kind::NoDevice, {}, {}, {}, {}},
         {},
         {},
         serialPort,
         QStringLiteral("COM1 没有串口设备")},
    };
    // Every row is tried as port number 1, which is why the NoDevice rows speak of COM1.
    for (const Case& c : cases) {
        QCOMPARE(ork::serialPortRefusedMessage(c.failure, 1, c.port, c.table), c.message);
        QCOMPARE(
            ork::serialFrameNotSentLine(c.failure, 1),
            QStringLiteral("串口未打开（%1），数据帧没有发出；请在端口号中选择开发板所在的端口")
                .arg(c.logLine));
    }
}

void PortChoiceTest::theUsbRemedyDependsOnTheRule()
{
    const QString reason = QStringLiteral("Permission denied");
    // The flag tells whether the udev rule is installed. Without the rule the remedy is to install
    // it; with it, to join plugdev. Each text must also lack the other remedy, or the operator
    // would be sent the wrong way.
    QVERIFY(ork::usbBridgeRefusedMessage(reason, false).contains(u"请安装本程序的udev规则"));
    QVERIFY(!ork::usbBridgeRefusedMessage(reason, false).contains(u"plugdev"));
    QVERIFY(ork::usbBridgeRefusedMessage(reason, true).contains(u"sudo adduser $USER plugdev"));
    QVERIFY(!ork::usbBridgeRefusedMessage(reason, true).contains(u"请安装"));
    QVERIFY(ork::usbBridgeRefusedLine(reason, true).contains(u"plugdev"));

    QTemporaryDir folder;
    QVERIFY(!ork::bridgeUdevRuleInstalled({folder.path()}));
    // An empty file is enough, since the rule is recognised by the file's name. The second call
    // also shows that a folder that does not exist is passed over and the search goes on to the
    // next.
    QFile rule(folder.filePath(QStringLiteral("70-ork7350-usb.rules")));
    QVERIFY(rule.open(QIODevice::WriteOnly));
    rule.close();
    QVERIFY(ork::bridgeUdevRuleInstalled({QStringLiteral("/nonexistent"), folder.path()}));
}

void PortChoiceTest::openingTheListLooksUpTheDevicesAgain()
{
    BenchWindow bench;
    auto* combo = bench.control<PortComboBox>("Combo1");
    // Entries count from 0 and COM numbers from 1, so entry 0 is COM1 and entry 2 is COM3.
    QCOMPARE(combo->itemData(0, Qt::ToolTipRole).toString(),
             QStringLiteral("/nonexistent/ork7350-com1（由环境变量ORK7350_COM1指定）"));
    QCOMPARE(combo->itemData(2, Qt::ToolTipRole).toString(), QStringLiteral("COM3：没有串口设备"));

    // The window is already built, so only a new lookup when the list opens can bring this path
    // into the tooltip. The device itself need not exist.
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
    // Drops whatever was shown during start-up, so the check below is about this choice alone.
    bench.messages.shown.clear();
    // The test does not open the list first, so choosing the entry has to pick up the new variable
    // by itself.
    bench.window->chooseEntry(bench.control<QComboBox>("Combo1"), 2);
    QVERIFY(bench.messages.shown.isEmpty());
    bench.click("Command7");
    // The stop frame arriving at the other end proves that the chosen port is really open. It is
    // four bytes long, and the read allows two seconds for them.
    QCOMPARE(pty.readAtLeast(4, std::chrono::seconds(2)), QByteArray::fromHex("FD000102"));
}

void PortChoiceTest::aNumberTheOperatorChoosesIsNoLongerProvisional()
{
    const QString file = config_.filePath(QStringLiteral("ork7350/ork7350-bench.ini"));
    QVERIFY(QDir().mkpath(QFileInfo(file).path()));
    QFile settings(file);
    QVERIFY(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // COM2 stands in both groups: [ports] holds the assignment, and [provisional] marks it as not
    // yet confirmed by the operator.
    settings.write("[ports]\nCOM2=tty:/dev/ttyS9\n[provisional]\nCOM2=tty:/dev/ttyS9\n");
    settings.close();
    BenchWindow bench;
    auto* combo = bench.control<QComboBox>("Combo1");
    // Start-up's own choice of COM1 confirms nothing.
    QVERIFY(ork::PortNumberStore(file).loadNumbers().provisional.contains(2));
    combo->setFocus();
    // Down moves from entry 0 to entry 1, which is COM2. Each check below builds a new store, so
    // it reads what reached the file: the provisional mark is gone and the assignment remains.
    QTest::keyClick(combo, Qt::Key_Down);
    QCOMPARE(combo->currentIndex(), 1);
    QVERIFY(!ork::PortNumberStore(file).loadNumbers().provisional.contains(2));
    QCOMPARE(ork::PortNumberStore(file).load().at(2), QStringLiteral("tty:/dev/ttyS9"));
}

void PortChoiceTest::aFifoInTheSettingsFilesPlaceIsLeftAloneWithOneLine()
{
    const QString file = config_.filePath(QStringLiteral("ork7350/ork7350-bench.ini"));
    QVERIFY(QDir().mkpath(QFileInfo(file).path()));
    // mkfifo() fails when the path exists, and an earlier test can leave an ordinary file here.
    QFile::remove(file);
    QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    {
        // Reading a FIFO with no writer would hold the window before it shows.
        BenchWindow bench;
        auto* combo = bench.control<PortComboBox>("Combo1");
        // Start-up, opening the list and choosing an entry are three occasions to touch the file,
        // yet the notice must appear once.
        combo->showPopup();
        combo->hidePopup();
        bench.window->chooseEntry(combo, 1);
        QCOMPARE(bench.log().count(QStringLiteral("端口号设置文件未读写：") + file +
                                   QStringLiteral(" is a FIFO")),
                 1);
    }
    // The window is gone by now, so a write made on closing would count too. A save that replaced
    // the file would leave a regular one, which S_ISFIFO rejects.
    struct stat status {};
    QCOMPARE(::stat(QFile::encodeName(file).constData(), &status), 0);
    QVERIFY(S_ISFIFO(status.st_mode));
    // A FIFO left here could block the next test when it opens the path for writing.
    QFile::remove(file);
}

// A user's file of 100,000 lines holding the bench's groups and one of their
// own: not one byte changes, and the work log says why in one line.
void PortChoiceTest::aSettingsFileOver1MiBIsLeftExactlyAsItIsWithOneLine()
{
    const QString file = config_.filePath(QStringLiteral("ork7350/ork7350-bench.ini"));
    QVERIFY(QDir().mkpath(QFileInfo(file).path()));
    QByteArray big = "[ports]\nCOM7=usb:0403:6001:A50285BI:00\n[worklog]\nshowTimes=true\n[mine]\n";
    // Each line is 24 bytes plus the digits of its number, about 2.9 million bytes in all, against
    // the 1,048,576 of 1 MiB.
    for (int i = 0; i < 100000; ++i)
        big += "line" + QByteArray::number(i) + "=some value of mine\n";
    QFile settings(file);
    QVERIFY(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
    settings.write(big);
    settings.close();
    {
        BenchWindow bench;
        auto* combo = bench.control<PortComboBox>("Combo1");
        combo->showPopup();
        combo->hidePopup();
        bench.window->chooseEntry(combo, 1);
        QCOMPARE(bench.log().count(QStringLiteral("端口号设置文件未读写：") + file +
                                   QStringLiteral(" is over 1 MiB")),
                 1);
    }
    // Read only after the window has been destroyed, and compared whole, so a reordered group or a
    // lost line of [mine] fails as well.
    QVERIFY(settings.open(QIODevice::ReadOnly));
    QVERIFY(settings.readAll() == big);
    QFile::remove(file);
}

QTEST_MAIN(PortChoiceTest)
#include "portchoice_test.moc"
