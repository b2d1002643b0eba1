#include "bench/portcombobox.h"
#include "support/benchwindow.h"
#include "support/ptypair.h"

#include <QTemporaryDir>
#include <QtTest>

// Combo1 looks at the devices again whenever its list drops down.
class PortChoiceTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void openingTheListLooksUpTheDevicesAgain();
    void aPortPointedAtAfterStartUpCanBeChosenAtOnce();

private:
    QTemporaryDir config_;
};

void PortChoiceTest::init()
{
    qputenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit());
    qunsetenv("ORK7350_COM3");
}

void PortChoiceTest::openingTheListLooksUpTheDevicesAgain()
{
    BenchWindow bench;
    auto* combo = bench.control<PortComboBox>("Combo1");
    QCOMPARE(combo->itemData(0, Qt::ToolTipRole).toString(),
             QStringLiteral("/nonexistent/ork7350-com1（由环境变量ORK7350_COM1指定）"));
    QCOMPARE(combo->itemData(2, Qt::ToolTipRole).toString(),
             QStringLiteral("COM3：没有串口设备"));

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

QTEST_MAIN(PortChoiceTest)
#include "portchoice_test.moc"
