/*
 * Drives the USB link against a simulated bridge and checks the reports it sends, its wait for an
 * acknowledgement after a full 31-byte piece, and what it tells through its hooks. The hooks
 * record into members of the fixture, which a test compares once transmit() has returned and
 * clears between steps where needed. The awaitEvents hook takes the place of the window's event
 * loop: it runs onPendingEvents, where a test acknowledges, unplugs the bridge or sends a nested
 * frame while transmit() is still waiting. The last test uses the real hidapi backend and needs a
 * machine with no such bridge attached.
 */
#include "link/hidapibackend.h"
#include "link/usblink.h"
#include "support/simulatedbridge.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <thread>

using namespace std::chrono_literals;
using Notice = ork::UsbLink::Notice;
using Acknowledgement = SimulatedBridge::Acknowledgement;

namespace {

// Bytes 1 to 251, repeating: never 0, so padding can't pass for frame bytes.
QByteArray patternFrame(qsizetype n, int seed = 0)
{
    QByteArray frame(n, '\0');
    // The seed shifts the pattern so that two frames can be told apart: seed 0 starts with byte 1,
    // seed 100 with byte 101.
    for (qsizetype i = 0; i < n; ++i)
        frame[i] = char((i + seed) % 251 + 1);
    return frame;
}

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

class UsbLinkTest : public ::testing::Test {
protected:
    // Every link made here records into the same members, whichever bridge it drives, so a test
    // with several links has to clear them in between. The hooks hold this, so a link must not
    // outlive the fixture.
    std::unique_ptr<ork::UsbLink> makeLink(ork::HidBackend& hid, std::chrono::milliseconds timeout)
    {
        ork::UsbLink::Hooks hooks;
        hooks.answerLine = [this](const QString& line) { lines << line; };
        hooks.answerByte = [this](quint8 byte) { bytesHeard << byte; };
        hooks.notice = [this](Notice n, const QString& detail) {
            notices << n;
            details << detail;
        };
        hooks.bridgeOpenChanged = [this](bool open) { openChanges << open; };
        // Without onPendingEvents it sleeps 1 ms at most and returns, so the link's wait goes
        // round until the acknowledgement or its own limit. With onPendingEvents it doesn't sleep
        // at all.
        hooks.awaitEvents = [this](std::chrono::milliseconds limit) {
            ++pendingEventCalls;
            longestEventWait = std::max(longestEventWait, limit);
            if (onPendingEvents)
                onPendingEvents();
            else
                std::this_thread::sleep_for(std::min(limit, 1ms));
        };
        return std::make_unique<ork::UsbLink>(hid, std::move(hooks), timeout);
    }
    void useTimeout(std::chrono::milliseconds timeout) { link = makeLink(bridge, timeout); }

    SimulatedBridge bridge;
    QStringList lines;
    QList<quint8> bytesHeard;
    QList<Notice> notices;
    QStringList details;
    QList<bool> openChanges;
    int pendingEventCalls = 0;
    std::chrono::milliseconds longestEventWait{0};
    std::function<void()> onPendingEvents;
    // Declared last: its hooks and its bridge refer to the members above, which are therefore
    // built before it and destroyed after it.
    std::unique_ptr<ork::UsbLink> link = makeLink(bridge, ork::usb::acknowledgementTimeout);
};

// How a frame is cut: 100 bytes are 3 full pieces of 31 and a last one of 7. A multiple of 31
// still gets a last piece, with count 0.
struct LengthCase {
    qsizetype frameBytes;
    int fullPieces; // -1: short form
    int lastCount;
};

} // namespace

TEST_F(UsbLinkTest, framesGoOutInTheirReportsByteForByte)
{
    const LengthCase cases[] = {{1, -1, 0}, {2, -1, 0},  {3, -1, 0},   {4, 0, 4},  {30, 0, 30},
                                {31, 1, 0}, {32, 1, 1},  {33, 1, 2},   {34, 1, 3}, {62, 2, 0},
                                {64, 2, 2}, {100, 3, 7}, {517, 16, 21}};
    for (const LengthCase& c : cases) {
        SCOPED_TRACE(c.frameBytes);
        // A fresh board for each length, so its counts of reports, searches and handles start from
        // nothing.
        SimulatedBridge board;
        auto usb = makeLink(board, ork::usb::acknowledgementTimeout);
        const QByteArray frame = patternFrame(c.frameBytes);

        EXPECT_TRUE(usb->transmit(frame));

        QList<QByteArray> expected;
        if (c.fullPieces < 0) {
            // Frames of 1 to 3 bytes carry neither command byte nor count: they follow the leading
            // zero directly and are padded to 33 bytes.
            expected << (QByteArray(1, '\0') + frame).leftJustified(33, '\0');
        } else {
            // Zero, FC and 31 frame bytes make up the 33 bytes, so a full piece needs no padding
            // and no count.
            for (int p = 0; p < c.fullPieces; ++p)
                expected << QByteArray("\x00\xFC", 2) + frame.mid(31 * p, 31);
            // The count tells frame bytes from padding. For 517 bytes, 16 full pieces take 496 and
            // this one carries the other 21.
            expected << (QByteArray("\x00\xBC", 2) + char(c.lastCount) + frame.right(c.lastCount))
                            .leftJustified(33, '\0');
        }
        EXPECT_EQ(board.reports(), expected);
        EXPECT_EQ(board.frames(), QList<QByteArray>{frame});
        // One search before every report, and no handle left behind but the last.
        EXPECT_EQ(board.searches(), expected.size());
        EXPECT_EQ(board.openHandles(), 1);
        EXPECT_EQ(link->usbAckPending(), 0);
    }
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_EQ(pendingEventCalls, 0) << "the bridge answered at once: no wait needed events";
}

TEST_F(UsbLinkTest, stopFrameIsOneLastPieceWithCountFour)
{
    EXPECT_TRUE(link->transmit(hex("FD000102")));
    // Zero, BC, the count and four frame bytes make 7, and 26 zeros fill the report up to 33.
    EXPECT_EQ(bridge.reports(),
              QList<QByteArray>{hex("00BC04FD000102000000000000000000000000000000000000000000000000"
                                    "0000")});
    // An empty frame gives no report at all, not a last piece with count 0.
    EXPECT_EQ(ork::usbOutputReports(QByteArray()), QList<ork::UsbOutputReport>{});
}

TEST_F(UsbLinkTest, acknowledgementEndsTheWaitAndWritesNoLine)
{
    bridge.setAcknowledgement(Acknowledgement::None);
    quint8 pendingDuringWait = 0;
    // Runs inside transmit(), after the full piece has gone out and before the last one may
    // follow.
    onPendingEvents = [&] {
        pendingDuringWait = link->usbAckPending();
        bridge.acknowledge();
    };
    // 35 bytes are one full piece, which is waited for, and a last piece of 4, which isn't. Hence
    // a single pass through the events.
    EXPECT_TRUE(link->transmit(patternFrame(35)));
    EXPECT_EQ(pendingDuringWait, 1);
    EXPECT_EQ(pendingEventCalls, 1);
    EXPECT_EQ(link->usbAckPending(), 0);
    EXPECT_EQ(bridge.frames(), QList<QByteArray>{patternFrame(35)});
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(UsbLinkTest, acknowledgementTimeoutAbandonsTheFrameOnceAndTheLinkRecovers)
{
    useTimeout(150ms);
    bridge.setAcknowledgement(Acknowledgement::None);
    const auto started = std::chrono::steady_clock::now();
    // The whole frame would take four reports; the first one is never acknowledged.
    EXPECT_FALSE(link->transmit(patternFrame(100)));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 150ms);
    EXPECT_EQ(bridge.reports().size(), 1) << "nothing after the unacknowledged piece";
    EXPECT_EQ(notices, QList<Notice>{Notice::AcknowledgementTimedOut});
    EXPECT_EQ(link->usbAckPending(), 0);

    // The late acknowledgement must not be taken for the next frame's.
    bridge.acknowledge();
    bridge.setAcknowledgement(Acknowledgement::AfterEachFullPiece);
    notices.clear();
    EXPECT_TRUE(link->transmit(patternFrame(62, 7)));
    // The abandoned frame never became a whole one at the bridge, so only the second counts. Its
    // 62 bytes take two full pieces and an empty last one: 3 reports after the 1 from before.
    EXPECT_EQ(bridge.frames().size(), 1);
    EXPECT_EQ(bridge.reports().size(), 4);
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(UsbLinkTest, strayOrRepeatedAcknowledgementsGiveNoCredit)
{
    useTimeout(100ms);
    bridge.setAcknowledgement(Acknowledgement::TwiceAfterEachFullPiece);
    // Three full pieces bring six acknowledgements, so a surplus one may be lying there when the
    // next piece goes out.
    EXPECT_TRUE(link->transmit(patternFrame(100)));
    EXPECT_EQ(bridge.frames(), QList<QByteArray>{patternFrame(100)});
    EXPECT_TRUE(notices.isEmpty());

    bridge.setAcknowledgement(Acknowledgement::None);
    // Sent before the frame, so it can't belong to its full piece: the frame below must still run
    // into the time-out.
    bridge.acknowledge();
    EXPECT_FALSE(link->transmit(patternFrame(35)));
    EXPECT_EQ(notices, QList<Notice>{Notice::AcknowledgementTimedOut});
}

TEST_F(UsbLinkTest, bridgeGoneAbandonsTheFrameAtOnceAndSaysSoOnce)
{
    // Generous limit: waiting for it instead of abandoning shows as a time-out notice.
    useTimeout(10s);
    // The search that fails gives the first notice and the frame given up for it the second, in
    // this order.
    const QList<Notice> gone{Notice::ConnectionFailed, Notice::OperationFailed};

    // Unplugged during the acknowledgement wait.
    bridge.setAcknowledgement(Acknowledgement::None);
    onPendingEvents = [&] { bridge.vanish(); };
    EXPECT_FALSE(link->transmit(patternFrame(100)));
    EXPECT_EQ(bridge.reports().size(), 1);
    EXPECT_EQ(notices, gone);
    EXPECT_EQ(pendingEventCalls, 1);
    EXPECT_FALSE(link->state().deviceDetected);
    EXPECT_EQ(link->usbAckPending(), 0);

    // Unplugged as the third report arrives.
    SimulatedBridge second;
    second.vanishAtReport(3);
    auto usb = makeLink(second, 10s);
    notices.clear();
    EXPECT_FALSE(usb->transmit(patternFrame(100)));
    // The report at which the bridge vanishes isn't recorded, so two of the four remain.
    EXPECT_EQ(second.reports().size(), 2);
    EXPECT_EQ(notices, gone);
    EXPECT_FALSE(usb->state().deviceDetected);

    // Not there at all: one search, one notice pair for the whole frame.
    SimulatedBridge absent;
    absent.vanish();
    usb = makeLink(absent, 10s);
    notices.clear();
    // 17 reports' worth of data: trying each one in turn would show as 17 searches.
    EXPECT_FALSE(usb->transmit(patternFrame(517)));
    EXPECT_TRUE(absent.reports().isEmpty());
    EXPECT_EQ(absent.searches(), 1);
    EXPECT_EQ(notices, gone);
    EXPECT_TRUE(usb->state().lastDeviceReached);
}

TEST_F(UsbLinkTest, nestedFrameRunsToItsEndAndEachWaitsForItsOwnAcknowledgement)
{
    bridge.setAcknowledgement(Acknowledgement::None);
    const QByteArray outer = patternFrame(35);
    const QByteArray inner = patternFrame(35, 100);
    qsizetype reportsWhenOuterAcknowledged = -1;
    // The passes are counted over both waits. In pass 1 the outer frame waits and the inner one is
    // sent from within, so passes 2 and 3 belong to the inner wait. The acknowledgement of pass 2
    // goes to the outer piece, which was sent first, and the inner frame waits on until pass 3
    // brings its own. Only when it has finished does the outer frame send its last piece.
    onPendingEvents = [&] {
        switch (pendingEventCalls) {
        case 1: // an operator's click during the outer wait
            EXPECT_TRUE(link->transmit(inner));
            break;
        case 2: // the bridge answers the outer piece first
            bridge.acknowledge();
            break;
        case 3:
            reportsWhenOuterAcknowledged = bridge.reports().size();
            bridge.acknowledge();
            break;
        default:
            FAIL() << "unexpected wait";
        }
    };
    EXPECT_TRUE(link->transmit(outer));

    EXPECT_EQ(reportsWhenOuterAcknowledged, 2) << "the inner frame went on before its own ack";
    const QList<QByteArray> reports = bridge.reports();
    ASSERT_EQ(reports.size(), 4);
    // Skips the leading zero and the command byte; what follows is frame data.
    EXPECT_EQ(reports[0].mid(2), outer.first(31));
    EXPECT_EQ(reports[1].mid(2), inner.first(31));
    EXPECT_EQ(reports[2].mid(1, 6), hex("BC04") + inner.right(4));
    EXPECT_EQ(reports[3].mid(1, 6), hex("BC04") + outer.right(4));
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_EQ(link->usbAckPending(), 0);
}

TEST_F(UsbLinkTest, nestedFrameFindingTheBridgeGoneEndsTheOuterWaitToo)
{
    useTimeout(10s);
    bridge.setAcknowledgement(Acknowledgement::None);
    onPendingEvents = [&] {
        bridge.vanish();
        // Four bytes need no acknowledgement, so this frame fails at its search. The outer wait
        // must notice that the bridge is gone without using up its 10 seconds.
        EXPECT_FALSE(link->transmit(hex("FD000102")));
    };
    EXPECT_FALSE(link->transmit(patternFrame(35)));
    EXPECT_EQ(pendingEventCalls, 1);
    // One pair of notices for each of the two frames, the inner one's first.
    EXPECT_EQ(notices, (QList<Notice>{Notice::ConnectionFailed, Notice::OperationFailed,
                                      Notice::ConnectionFailed, Notice::OperationFailed}));
}

TEST_F(UsbLinkTest, nestedFrameTimingOutAbandonsTheOuterFrameAtOnce)
{
    useTimeout(100ms);
    bridge.setAcknowledgement(Acknowledgement::None);
    onPendingEvents = [&] {
        // The inner wait calls this function again; without the check each pass would send yet
        // another nested frame.
        if (pendingEventCalls == 1) {
            EXPECT_FALSE(link->transmit(patternFrame(35, 100)));
        }
    };
    EXPECT_FALSE(link->transmit(patternFrame(100)));
    // The first piece of each frame and nothing more.
    EXPECT_EQ(bridge.reports().size(), 2) << "the outer frame went on after the bridge fell silent";
    EXPECT_EQ(notices,
              (QList<Notice>{Notice::AcknowledgementTimedOut, Notice::AcknowledgementTimedOut}));
    EXPECT_EQ(link->usbAckPending(), 0);
}

TEST_F(UsbLinkTest, readsNeverWaitAndTheAcknowledgementWaitLeavesTheWaitingToTheEvents)
{
    ASSERT_TRUE(link->FindTheHid());
    // The bridge has nothing to say here, so a read that waited would show in longestReadLimit()
    // below.
    link->ReadReport();
    EXPECT_TRUE(link->transmit(hex("FD000102")));

    bridge.setAcknowledgement(Acknowledgement::None);
    onPendingEvents = [&] {
        // Two passes bring nothing, so the wait has to return to the events until the third.
        if (pendingEventCalls == 3)
            bridge.acknowledge();
    };
    EXPECT_TRUE(link->transmit(patternFrame(35)));
    EXPECT_EQ(pendingEventCalls, 3) << "the window's events run between the reads";
    EXPECT_EQ(bridge.longestReadLimit(), 0ms) << "a silent bridge would stall the window";
    // The events may sleep until the acknowledgement's limit: something
    // other than a tick wakes them.
    EXPECT_GT(longestEventWait, 1900ms);
    EXPECT_LE(longestEventWait, ork::usb::acknowledgementTimeout);
}

TEST_F(UsbLinkTest, withoutEventsTheWaitSleepsUntilTheBridgeSpeaks)
{
    bridge.setAcknowledgement(Acknowledgement::None);
    // No hooks at all: without awaitEvents the link has to do the waiting itself.
    ork::UsbLink bare(bridge, {});
    ASSERT_TRUE(bare.FindTheHid());
    // Two clocks, because processor time hardly grows while the thread sleeps and elapsed time
    // does. A wait that reads in a loop passes the time checks but not the processor check.
    const auto cpuBefore = std::clock();
    const auto started = std::chrono::steady_clock::now();
    // The acknowledgement comes from the board's side after a while; the
    // window's thread is asleep in the wait meanwhile.
    std::thread acknowledger([&] {
        std::this_thread::sleep_for(100ms);
        bridge.acknowledge();
    });
    EXPECT_TRUE(bare.transmit(patternFrame(35)));
    const auto waited = std::chrono::steady_clock::now() - started;
    // A std::thread still joinable when destroyed ends the program, so it is joined before
    // anything else.
    acknowledger.join();
    EXPECT_GE(waited, 90ms);
    EXPECT_LT(waited, 1500ms);
    // Asleep, not reading in a loop.
    EXPECT_LT(double(std::clock() - cpuBefore) / CLOCKS_PER_SEC, 0.05);
}

TEST_F(UsbLinkTest, withAnEventLoopAnswersAreReadAsTheyCome)
{
    int argc = 1;
    char name[] = "usblink_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    // Made after the application object and so destroyed before it.
    auto usb = makeLink(bridge, ork::usb::acknowledgementTimeout);
    ASSERT_TRUE(usb->FindTheHid());
    // Nothing calls ReadReport() in this test: the running loop alone has to bring the answers in.
    QTimer::singleShot(20, [&] { bridge.answer(0x41); });
    QTimer::singleShot(40, [&] { bridge.answer(0x4F); });
    QTimer::singleShot(200, &app, &QCoreApplication::quit);
    app.exec();
    EXPECT_EQ(lines, (QStringList{QStringLiteral("<-0x41  接收成功\r\n"),
                                  QStringLiteral("<-0x4F  芯片空闲\r\n")}));
    // Gone: told once, and the descriptor is no longer watched.
    bridge.vanish();
    QTimer::singleShot(100, &app, &QCoreApplication::quit);
    // The loop keeps running for 100 ms after the loss, so a link still watching the handle would
    // have time to report it again.
    app.exec();
    EXPECT_FALSE(usb->state().deviceDetected);
    EXPECT_EQ(openChanges, (QList<bool>{true, false}));
}

TEST_F(UsbLinkTest, theBridgeBeingOpenIsToldWhenFoundLostAndSearchedForInVain)
{
    EXPECT_TRUE(link->FindTheHid());
    EXPECT_TRUE(link->FindTheHid());
    EXPECT_EQ(openChanges, QList<bool>{true}) << "a search that finds it again is no change";
    bridge.vanish();
    // A read is enough to notice the loss; no search is needed.
    link->ReadReport();
    EXPECT_EQ(openChanges, (QList<bool>{true, false}));
    bridge.plugIn();
    // transmit() searches by itself, so a bridge plugged in again is found without a call to
    // FindTheHid().
    EXPECT_TRUE(link->transmit(hex("FD000102")));
    EXPECT_EQ(openChanges, (QList<bool>{true, false, true}));
    bridge.vanish();
    EXPECT_FALSE(link->FindTheHid());
    EXPECT_EQ(openChanges, (QList<bool>{true, false, true, false}));
}

TEST_F(UsbLinkTest, bridgeThatCannotBeOpenedSaysWhyInsteadOfConnectionFailed)
{
    const QString reason =
        QStringLiteral("Failed to open a device with path '/dev/hidraw0': Permission denied");
    bridge.refuseOpening(reason);
    EXPECT_FALSE(link->FindTheHid());
    EXPECT_EQ(notices, QList<Notice>{Notice::BridgeRefused});
    EXPECT_EQ(details.value(0), reason);
    notices.clear();
    EXPECT_FALSE(link->transmit(hex("FD000102")));
    // The refusal replaces ConnectionFailed only; the frame that couldn't be sent is still told.
    EXPECT_EQ(notices, (QList<Notice>{Notice::BridgeRefused, Notice::OperationFailed}));
    EXPECT_TRUE(bridge.reports().isEmpty());
    // The bridge was never open, so there is no change to tell.
    EXPECT_TRUE(openChanges.isEmpty());

    bridge.refuseOpening(QString());
    // Nothing has to be reset after a refusal: the next frame searches again and goes through.
    EXPECT_TRUE(link->transmit(hex("FD000102")));
    EXPECT_EQ(bridge.frames(), QList<QByteArray>{hex("FD000102")});
}

TEST_F(UsbLinkTest, answersComeFromByteOneAndGarbageIsIgnored)
{
    ASSERT_TRUE(link->FindTheHid());
    bridge.answer(0x41);
    bridge.sendInputReport(hex("00"));         // too short to carry an answer
    bridge.sendInputReport(hex("000041"));     // answer byte in the wrong place
    bridge.sendInputReport(hex("0099FFFFFF")); // not an answer
    bridge.answer(0x5E);                       // nothing awaited it
    bridge.answer(0xAD);
    // More reads than the six reports sent, so reading with nothing left is covered too.
    for (int i = 0; i < 8; ++i)
        link->ReadReport();
    // 0x99 is heard as a byte but has no line. In 00 00 41 the byte at position one is 0, so it
    // gives neither.
    EXPECT_EQ(lines, (QStringList{QStringLiteral("<-0x41  接收成功\r\n"),
                                  QStringLiteral("<-硬件查询，ORK6120处于播音状态\r\n")}));
    // Every byte that came, known or not, but the acknowledgement and empty reads.
    EXPECT_EQ(bytesHeard, (QList<quint8>{0x41, 0x99, 0xAD}));
    // The unawaited acknowledgement must not take the count below zero.
    EXPECT_EQ(link->usbAckPending(), 0);
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(UsbLinkTest, answersWaitingOnTheOldHandleSurviveTheNextSearch)
{
    ASSERT_TRUE(link->FindTheHid());
    bridge.answer(0x41);
    // The search before the report opens a new handle, so what still waits on the old one has to
    // be read before that is closed.
    EXPECT_TRUE(link->transmit(hex("FD000102")));
    EXPECT_EQ(lines, QStringList{QStringLiteral("<-0x41  接收成功\r\n")});
    EXPECT_EQ(bridge.openHandles(), 1);
}

TEST_F(UsbLinkTest, bridgeWithOtherReportLengthsGetsNothingAndIsToldOnce)
{
    bridge.setReportLengths({65, 65});
    // A bridge with the wrong lengths is still found and opened; only sending is refused.
    EXPECT_TRUE(link->FindTheHid());
    EXPECT_EQ(link->state().outputReportLength, 65);
    EXPECT_FALSE(link->transmit(hex("FD000102")));
    EXPECT_FALSE(link->transmit(patternFrame(100)));
    EXPECT_TRUE(bridge.reports().isEmpty());
    // Two frames failed but there is one notice, and no OperationFailed beside it.
    EXPECT_EQ(notices, QList<Notice>{Notice::UnsuitableBridge});

    // Its answers are still read.
    bridge.answer(0x4F);
    link->ReadReport();
    EXPECT_EQ(lines, QStringList{QStringLiteral("<-0x4F  芯片空闲\r\n")});
}

TEST(HidapiBackend, findsNoBridgeOnThisMachineCleanly)
{
    ork::HidapiBackend hid;
    const ork::HidOpening opening =
        hid.openFirst(ork::usb::bridgeVendorId, ork::usb::bridgeProductId);
    // No device and no reason means nothing is attached; a reason would mean a bridge that is
    // there but can't be opened.
    EXPECT_EQ(opening.device, nullptr);
    EXPECT_TRUE(opening.refusedBecause.isEmpty()) << "nothing there is not a refusal";

    QList<Notice> notices;
    // Only the notice hook is set, so the link also has to manage with the others empty.
    ork::UsbLink link(hid, {{}, [&](Notice n, const QString&) { notices << n; }, {}, {}, {}});
    EXPECT_FALSE(link.FindTheHid());
    EXPECT_FALSE(link.state().deviceDetected);
    EXPECT_EQ(notices, QList<Notice>{Notice::ConnectionFailed});
    link.ReadReport(); // returns at once without a bridge
    // 33 bytes is the length the link itself sends, so the missing bridge is what stops this
    // write, not the size.
    EXPECT_EQ(link.WriteReport(QByteArray(33, '\0')), ork::UsbLink::WriteResult::NotWritten);
}
