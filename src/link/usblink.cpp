/*
 * Carries command frames to a USB bridge as fixed-size HID reports and hands what comes back to
 * the hooks. transmit cuts a frame into reports, and WriteReport opens the bridge afresh for each
 * one, after reading out what waits on the old handle. Input reports are read by the notifier, by
 * the acknowledgement wait or while a handle closes, and they all end in interpret.
 * Acknowledgements are counted against numbered tickets, and an epoch that moves on when the
 * bridge is lost or a wait times out settles the tickets given before.
 */
#include "link/usblink.h"

#include "link/linktrace.h"
#include "protocol/commandframe.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>

#include "protocol/chipanswers.h"

#include <cstring>
#include <thread>

#include <poll.h>

namespace ork {

bool bridgeUdevRuleInstalled(const QStringList& ruleFolders)
{
    // Folders passed in replace the standard ones; they are not searched in addition.
    const QStringList folders =
        ruleFolders.isEmpty()
            ? QStringList{QStringLiteral("/etc/udev/rules.d"), QStringLiteral("/run/udev/rules.d"),
                          QStringLiteral("/usr/lib/udev/rules.d"),
                          QStringLiteral("/lib/udev/rules.d"),
                          QStringLiteral("/usr/local/lib/udev/rules.d")}
            : ruleFolders;
    return std::any_of(folders.begin(), folders.end(), [](const QString& folder) {
        return QFileInfo::exists(folder + QStringLiteral("/70-ork7350-usb.rules"));
    });
}

// The timer has no slot: its timeout is merely an event that wakes processEvents, which could
// otherwise sleep past the limit. Any other event ends the wait too, so a caller has to check its
// own condition again and loop.
void awaitEventsAtMost(std::chrono::milliseconds limit)
{
    QTimer limitReached;
    limitReached.setSingleShot(true);
    limitReached.setTimerType(Qt::PreciseTimer);
    limitReached.start(limit);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

namespace {

// Reports left over on a handle that is about to be closed; a chatty device
// must not keep the search from finishing.
constexpr int maxReportsDrainedOnClose = 64;
// Reports read in one go: hidraw holds 64 for a handle; more would be a
// device that keeps the window from its other events.
constexpr int maxReportsReadAtOnce = 256;

} // namespace

// Byte 0 of a report stays 0 and the payload starts behind it: at byte 1 for a short frame, at 2
// behind a full piece's marker, at 3 behind the last piece's marker and length. The copies are
// unchecked, so reportSize must be at least shortFrameMaximum + 1 and fullPieceBytes + 2. An empty
// frame gives no reports.
QList<UsbOutputReport> usbOutputReports(QByteArrayView frame)
{
    QList<UsbOutputReport> reports;
    const qsizetype n = frame.size();
    if (n == 0)
        return reports;
    if (n <= usb::shortFrameMaximum) {
        QByteArray report(usb::reportSize, '\0');
        std::memcpy(report.data() + 1, frame.data(), size_t(n));
        reports.append({report, false});
        return reports;
    }
    const qsizetype full = n / usb::fullPieceBytes;
    for (qsizetype c = 0; c < full; ++c) {
        QByteArray report(usb::reportSize, '\0');
        report[1] = char(usb::fullPieceMarker);
        std::memcpy(report.data() + 2, frame.data() + c * usb::fullPieceBytes,
                    size_t(usb::fullPieceBytes));
        reports.append({report, true});
    }
    // The last piece goes out even when nothing is left for it: a long frame of exactly two full
    // pieces gives three reports, the third with length 0. It is also the one piece that awaits no
    // acknowledgement.
    const qsizetype rest = n - full * usb::fullPieceBytes;
    QByteArray last(usb::reportSize, '\0');
    last[1] = char(usb::lastPieceMarker);
    last[2] = char(rest);
    std::memcpy(last.data() + 3, frame.data() + full * usb::fullPieceBytes, size_t(rest));
    reports.append({last, false});
    return reports;
}

UsbLink::UsbLink(HidBackend& backend, Hooks hooks, std::chrono::milliseconds acknowledgementTimeout)
    : backend_(backend), hooks_(std::move(hooks)), acknowledgementTimeout_(acknowledgementTimeout)
{
    QObject::connect(&readiness_, &QSocketNotifier::activated, [this] { reportsCame(); });
}

UsbLink::~UsbLink() = default;

void UsbLink::tell(Notice notice, const QString& detail)
{
    if (hooks_.notice)
        hooks_.notice(notice, detail);
}

// Calls the hook on a change only. The reopening before each report doesn't pass through false
// while the bridge is still found, so the hook stays quiet then. The state is stored first, so a
// hook that calls back in sees the new value.
void UsbLink::setBridgeOpen(bool open)
{
    if (open == bridgeOpen_)
        return;
    bridgeOpen_ = open;
    if (hooks_.bridgeOpenChanged)
        hooks_.bridgeOpenChanged(open);
}

// Drops the current handle and opens the first matching bridge again. True means a bridge is open,
// even one whose output reports have the wrong length; WriteReport checks that for itself.
bool UsbLink::FindTheHid()
{
    state_.lastDeviceReached = false;
    state_.deviceDetected = false;
    closeDevice();
    HidOpening opening = backend_.openFirst(usb::bridgeVendorId, usb::bridgeProductId);
    device_ = std::move(opening.device);
    if (!device_)
        qCDebug(usbTrace).noquote()
            << QStringLiteral("no bridge opened%1")
                   .arg(opening.refusedBecause.isEmpty()
                            ? QString()
                            : QStringLiteral(": ") + opening.refusedBecause);
    if (!device_) {
        state_.lastDeviceReached = true;
        unsuitableBridgeTold_ = false;
        // deviceDetected is already false here, so a wait still holding a ticket ends as
        // BridgeGone, not as TimedOut.
        writeOffAcknowledgements();
        setBridgeOpen(false);
        if (opening.refusedBecause.isEmpty())
            tell(Notice::ConnectionFailed);
        else
            tell(Notice::BridgeRefused, opening.refusedBecause);
        return false;
    }
    state_.deviceDetected = true;
    watchDevice();
    setBridgeOpen(true);
    const HidReportLengths lengths = device_->reportLengths();
    state_.inputReportLength = lengths.input;
    state_.outputReportLength = lengths.output;
    qCDebug(usbTrace) << "bridge opened: input reports" << lengths.input << "bytes, output reports"
                      << lengths.output << "bytes";
    if (lengths.output != usb::reportSize) {
        // Told once per unsuitable bridge, since each report written comes through here again.
        // Finding no bridge or a suitable one rearms the notice.
        if (!unsuitableBridgeTold_) {
            unsuitableBridgeTold_ = true;
            tell(Notice::UnsuitableBridge);
        }
    } else {
        unsuitableBridgeTold_ = false;
    }
    // The notice may have run other events that lost the bridge again.
    return state_.deviceDetected;
}

UsbLink::WriteResult UsbLink::WriteReport(QByteArray report)
{
    if (!FindTheHid()) {
        tell(Notice::OperationFailed);
        return WriteResult::NotWritten;
    }
    // Says nothing itself, because FindTheHid gives the notice for a bridge of the wrong report
    // length.
    if (state_.outputReportLength != usb::reportSize)
        return WriteResult::Withheld;
    // Pads or cuts to the exact report size. Byte 0 is the report number, which is 0 for a device
    // without numbered reports.
    report = report.leftJustified(usb::reportSize, '\0', true);
    report[0] = 0;
    const int written = device_->writeReport(report);
    qCDebug(usbTrace).noquote() << QStringLiteral("-> report: %1%2")
                                       .arg(hexByteText(report),
                                            written == report.size()
                                                ? QString()
                                                : QStringLiteral(" (write gave %1)").arg(written));
    if (written == report.size())
        return WriteResult::Written;
    // Only a negative result drops the device; a short write leaves it open, though both are told
    // as failures.
    if (written < 0)
        loseDevice();
    tell(Notice::ConnectionFailed);
    tell(Notice::OperationFailed);
    return WriteResult::NotWritten;
}

qsizetype UsbLink::readBufferSize() const
{
    // Room for byte 1 even when the bridge claims shorter input reports.
    return std::max<qsizetype>(state_.inputReportLength, 2);
}

void UsbLink::ReadReport()
{
    for (int i = 0; i < maxReportsReadAtOnce && readOneReport(); ++i) {
    }
}

// True when a report was read and interpreted, so ReadReport can go on. The device is checked on
// each call because a hook run by interpret may have closed it. The buffer starts as zeros, so a
// one-byte report leaves byte 1 at 0, which interpret doesn't pass on as an answer byte.
bool UsbLink::readOneReport()
{
    if (!state_.deviceDetected || !device_)
        return false;
    QByteArray report(readBufferSize(), '\0');
    const int got = device_->readReport(report, std::chrono::milliseconds(0));
    if (got < 0) {
        loseDevice();
        return false;
    }
    if (got == 0)
        return false;
    interpret(report);
    return true;
}

void UsbLink::watchDevice()
{
    // Only a thread with an event loop hears the bridge; elsewhere the
    // caller reads, and the acknowledgement wait polls the descriptor.
    readiness_.setEnabled(false);
    if (!device_ || device_->readinessDescriptor() < 0 || !QAbstractEventDispatcher::instance())
        return;
    readiness_.setSocket(device_->readinessDescriptor());
    readiness_.setEnabled(true);
}

void UsbLink::reportsCame()
{
    if (!device_) {
        readiness_.setEnabled(false);
        return;
    }
    // Cleared first: a report that comes while these are read rings again.
    device_->clearReadiness();
    ReadReport();
}

void UsbLink::waitForBridge(std::chrono::milliseconds limit)
{
    if (!device_)
        return;
    // A device that can't tell is looked at again a millisecond later.
    if (device_->readinessDescriptor() < 0) {
        std::this_thread::sleep_for(std::min(limit, std::chrono::milliseconds(1)));
        return;
    }
    // Only waits and reads nothing; awaitAcknowledgement calls ReadReport on its next pass. As in
    // reportsCame, the readiness is cleared before that read.
    pollfd bridge{device_->readinessDescriptor(), POLLIN, 0};
    if (::poll(&bridge, 1, int(limit.count())) > 0)
        device_->clearReadiness();
}

void UsbLink::interpret(const QByteArray& inputReport)
{
    qCDebug(usbTrace).noquote() << "<- report:" << hexByteText(inputReport);
    const quint8 byte = quint8(inputReport.at(1));
    const UsbAnswer answer = usbAnswer(byte);
    // An acknowledgement is counted and kept from answerByte, but a line that belongs to the byte
    // is handed on in either case.
    if (answer.acknowledges)
        acknowledgementArrived();
    else if (byte != 0 && hooks_.answerByte)
        hooks_.answerByte(byte);
    if (answer.line && hooks_.answerLine)
        hooks_.answerLine(*answer.line);
}

// The handle is moved out of device_ before the reading, so hooks called from interpret find no
// open device and can't read or close this one a second time.
void UsbLink::closeDevice()
{
    readiness_.setEnabled(false);
    if (!device_)
        return;
    // hidraw drops what a closed handle had queued: an acknowledgement or an
    // answer waiting there would be lost with it.
    const std::unique_ptr<HidDevice> closing = std::move(device_);
    for (int i = 0; i < maxReportsDrainedOnClose; ++i) {
        QByteArray report(readBufferSize(), '\0');
        if (closing->readReport(report, std::chrono::milliseconds(0)) <= 0)
            break;
        interpret(report);
    }
}

// Doesn't write off acknowledgements: one found by closeDevice still counts, since settled
// compares the numbers before it looks at deviceDetected.
void UsbLink::close()
{
    closeDevice();
    state_.deviceDetected = false;
    setBridgeOpen(false);
}

// For a device that failed, so nothing more is read from it. The notifier is stopped before the
// descriptor goes, and the hook runs last, when all the state agrees.
void UsbLink::loseDevice()
{
    qCDebug(usbTrace) << "bridge lost";
    readiness_.setEnabled(false);
    device_.reset();
    state_.deviceDetected = false;
    writeOffAcknowledgements();
    setBridgeOpen(false);
}

// Stops at the first report that fails, and the rest of the frame is not sent. An empty frame
// succeeds without opening the bridge.
bool UsbLink::transmit(const QByteArray& frame)
{
    for (const UsbOutputReport& report : usbOutputReports(frame)) {
        if (WriteReport(report.bytes) != WriteResult::Written)
            return false;
        if (!report.awaitsAcknowledgement)
            continue;
        // The ticket has to be taken before anything is read, because acknowledgementArrived
        // ignores an acknowledgement that nobody expects. WriteReport reads nothing after its
        // write, so the order holds.
        switch (awaitAcknowledgement(expectAcknowledgement())) {
        case AckWait::Acknowledged:
            break;
        case AckWait::BridgeGone:
            tell(Notice::ConnectionFailed);
            tell(Notice::OperationFailed);
            return false;
        case AckWait::TimedOut:
            qCDebug(usbTrace) << "no acknowledgement within" << acknowledgementTimeout_.count()
                              << "ms";
            // The bridge is there and was reached: it is not a connection failure.
            writeOffAcknowledgements();
            tell(Notice::AcknowledgementTimedOut);
            return false;
        }
    }
    return true;
}

UsbLink::Ticket UsbLink::expectAcknowledgement()
{
    ++acknowledgementsExpected_;
    return {acknowledgementsExpected_, acknowledgementEpoch_};
}

void UsbLink::acknowledgementArrived()
{
    // A stray or repeated 0x5E while nothing is outstanding must not count
    // for the next piece.
    if (acknowledgementsReceived_ < acknowledgementsExpected_)
        ++acknowledgementsReceived_;
}

// Levelling the counters alone would make open tickets look acknowledged: with 3 expected and 2
// received, received becomes 3 and ticket 3 would pass. The new epoch makes settled turn it down
// first.
void UsbLink::writeOffAcknowledgements()
{
    acknowledgementsReceived_ = acknowledgementsExpected_;
    ++acknowledgementEpoch_;
}

// Nothing means the wait goes on. The epoch is compared first, as the numbers mean nothing for a
// ticket that was written off; such a ticket counts as timed out if a bridge is open by now.
std::optional<UsbLink::AckWait> UsbLink::settled(const Ticket& ticket) const
{
    if (ticket.epoch != acknowledgementEpoch_)
        return state_.deviceDetected ? AckWait::TimedOut : AckWait::BridgeGone;
    if (acknowledgementsReceived_ >= ticket.number)
        return AckWait::Acknowledged;
    if (!state_.deviceDetected)
        return AckWait::BridgeGone;
    return std::nullopt;
}

UsbLink::AckWait UsbLink::awaitAcknowledgement(const Ticket& ticket)
{
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + acknowledgementTimeout_;
    for (;;) {
        ReadReport();
        if (const auto outcome = settled(ticket))
            return *outcome;
        // Checked after a read only: events that ran long must not hide an
        // acknowledgement that is already waiting.
        const auto left = ceil<milliseconds>(deadline - steady_clock::now());
        // Rounding up turns 0.4 ms left into 1, so the wait gives up only once the deadline has
        // passed.
        if (left <= milliseconds(0))
            return AckWait::TimedOut;
        // The acknowledgement wakes the wait through the bridge's descriptor
        // (or the events' own watch of it); nothing wakes it on a tick.
        if (hooks_.awaitEvents)
            hooks_.awaitEvents(left);
        else
            waitForBridge(left);
        if (const auto outcome = settled(ticket))
            return *outcome;
    }
}

} // namespace ork
