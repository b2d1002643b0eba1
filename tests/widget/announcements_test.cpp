#include "bench/announcer.h"
#include "support/benchwindow.h"
#include "support/ptypair.h"

#include <QAccessible>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

// A private settings folder for the benches of one test.
struct PrivateSettings {
    PrivateSettings()
    {
        qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
        qputenv("XDG_STATE_HOME", home.filePath(QStringLiteral("state")).toLocal8Bit());
    }
    QTemporaryDir home;
};

QAction* announceSwitch(const BenchWindow& bench)
{
    return bench.control<WorkLog>("Text4")->findChild<QAction*>(QStringLiteral("announceWorkLog"));
}

// The menu as the operator opens it: its check shows the switch as it is now.
bool switchShownOn(const BenchWindow& bench)
{
    const std::unique_ptr<QMenu> menu(bench.control<WorkLog>("Text4")->createWorkLogMenu({1, 1}));
    return menu->actions().contains(announceSwitch(bench)) && announceSwitch(bench)->isChecked();
}

// Waits until the announcements heard so far contain every one of `parts`.
bool heard(QSignalSpy& spy, const QStringList& parts, std::chrono::milliseconds limit = 5s)
{
    QDeadlineTimer deadline(limit);
    for (;;) {
        QString all;
        for (const QList<QVariant>& said : spy)
            all += said.first().toString() + u'\n';
        if (std::all_of(parts.begin(), parts.end(),
                        [&](const QString& p) { return all.contains(p); }))
            return true;
        if (deadline.hasExpired()) {
            qWarning("heard: %s", qPrintable(all));
            return false;
        }
        QTest::qWait(20);
    }
}

} // namespace

class AnnouncementsTest : public QObject {
    Q_OBJECT
private slots:
    void sentFramesAnswersAndFramesNotSentAreHeard();
    void theSwitchIsOffWithoutAScreenReaderUntilChosenAndIsKept();
    void theBarsValuesAreTheNumbersTheirTagsSend();
    void longTitlesHaveShortNamesAndDescriptions();
};

void AnnouncementsTest::sentFramesAnswersAndFramesNotSentAreHeard()
{
    PrivateSettings settings;
    PtyPair board;
    BenchWindow bench(board.slavePath());
    bench.window->show();
    auto* announcer = bench.window->findChild<ork::Announcer*>();
    QVERIFY(announcer);
    QSignalSpy spy(announcer, &ork::Announcer::announced);
    announceSwitch(bench)->setChecked(true);

    // 停止: its frame reaches the board, then its answer comes.
    bench.click("Command7");
    QCOMPARE(board.readAtLeast(4, 2s), QByteArray::fromHex("FD000102"));
    QVERIFY(heard(spy, {QStringLiteral("停止帧，4 字节")}));
    board.write(QByteArray::fromHex("41"));
    QVERIFY(heard(spy, {QStringLiteral("返回：41  接收成功")}));
    // Never the bytes.
    for (const QList<QVariant>& said : spy)
        QVERIFY2(!said.first().toString().contains(QStringLiteral("FD 00")),
                 qPrintable(said.first().toString()));

    // What a reader hears is the label it is told of, shown with the text.
    QLabel* label = announcer->label();
    QAccessibleInterface* labelInterface = QAccessible::queryAccessibleInterface(label);
    QCOMPARE(labelInterface->role(), QAccessible::Notification);
    QCOMPARE(labelInterface->text(QAccessible::Name), spy.last().first().toString());
    QVERIFY(label->isVisible());
    // It takes no room in the window and is not drawn.
    auto* bar = bench.window->findChild<QStatusBar*>(QStringLiteral("announcements"));
    QVERIFY(bar && bar->isVisible());
    QVERIFY(bar->geometry().isEmpty());

    // The board gone: the lost port is heard, and then every 合成 that did
    // not go out, though the log says so once.
    spy.clear();
    board.closeMaster();
    QVERIFY(heard(spy, {QStringLiteral("串口连接已断开")}));
    // By key, as a blind operator does: the key cuts the reader's last
    // announcement short, so the next one need not wait for it.
    bench.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(bench.window.get()));
    for (int press = 0; press < 2; ++press) {
        spy.clear();
        QTest::qWait(int(ork::LogAnnouncer::minimumGap.count()));
        QTest::keyClick(bench.control("Text3"), Qt::Key_Return, Qt::ControlModifier);
        QVERIFY2(
            heard(spy, {QStringLiteral("合成帧，40 字节"), QStringLiteral("数据帧没有发出")}, 2s),
            qPrintable(bench.fullLog()));
    }
}

// On while a screen reader runs is seen on the AT-SPI bus (the end-to-end
// test); here no screen reader listens.
void AnnouncementsTest::theSwitchIsOffWithoutAScreenReaderUntilChosenAndIsKept()
{
    PrivateSettings settings;
    for (const bool chosen : {true, false}) {
        {
            BenchWindow bench;
            QSignalSpy spy(bench.window->findChild<ork::Announcer*>(), &ork::Announcer::announced);
            QCOMPARE(switchShownOn(bench), !chosen);
            if (chosen) {
                bench.click("Command7");
                QTest::qWait(100);
                QCOMPARE(spy.count(), 0);
            }
            announceSwitch(bench)->trigger();
            QCOMPARE(switchShownOn(bench), chosen);
        }
        // Kept for the next start.
        BenchWindow bench;
        QSignalSpy spy(bench.window->findChild<ork::Announcer*>(), &ork::Announcer::announced);
        QCOMPARE(switchShownOn(bench), chosen);
        bench.click("Command7");
        if (chosen) {
            QVERIFY(heard(spy, {QStringLiteral("停止帧")}));
        } else {
            QTest::qWait(100);
            QCOMPARE(spy.count(), 0);
        }
    }
}

void AnnouncementsTest::theBarsValuesAreTheNumbersTheirTagsSend()
{
    PrivateSettings settings;
    BenchWindow bench;
    for (const char* name : {"HScroll1", "HScroll2", "HScroll3"}) {
        auto* bar = bench.control<QScrollBar>(name);
        QAccessibleValueInterface* value =
            QAccessible::queryAccessibleInterface(bar)->valueInterface();
        QVERIFY2(value, name);
        QCOMPARE(value->minimumValue().toInt(), 0);
        QCOMPARE(value->maximumValue().toInt(), 10);
        bar->setValue(11);
        QCOMPARE(value->currentValue().toInt(), 10);
        QCOMPARE(QAccessible::queryAccessibleInterface(bar)->text(QAccessible::Value),
                 QStringLiteral("10"));
        // The tag sent: "10]".
        QVERIFY2(bench.log().contains(QStringLiteral("31 30 5D")), qPrintable(bench.log()));
        // A reader's change moves the bar to the tag it names.
        value->setCurrentValue(3);
        QCOMPARE(bar->value(), 4);
        bar->setValue(1);
        QCOMPARE(value->currentValue().toInt(), 0);
    }
}

void AnnouncementsTest::longTitlesHaveShortNamesAndDescriptions()
{
    PrivateSettings settings;
    BenchWindow bench;
    const QString title = bench.control<QGroupBox>("Frame16")->title();
    QAccessibleInterface* hexBox = QAccessible::queryAccessibleInterface(bench.control("Text5"));
    QCOMPARE(hexBox->text(QAccessible::Name), QStringLiteral("发送编码"));
    QCOMPARE(hexBox->text(QAccessible::Description), title);
    QVERIFY(title.size() > 40);
    QCOMPARE(
        QAccessible::queryAccessibleInterface(bench.control("Frame16"))->text(QAccessible::Name),
        QStringLiteral("发送编码"));
    QAccessibleInterface* clear = QAccessible::queryAccessibleInterface(bench.control("Command15"));
    QCOMPARE(clear->text(QAccessible::Name), QStringLiteral("清空"));
    QCOMPARE(clear->text(QAccessible::Description), QStringLiteral("清空发送文本"));
}

QTEST_MAIN(AnnouncementsTest)
#include "announcements_test.moc"
