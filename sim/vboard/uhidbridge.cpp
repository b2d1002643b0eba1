/*
 * Presents the simulated USB bridge to the kernel as a HID device. create() describes it to
 * /dev/uhid; from then on readEvents() drains the kernel's events and hands output reports to the
 * VirtualBridge, whose answer goes back one byte per input report. A single-shot timer covers what
 * the bridge does later, and is set again after a batch of events and after it fires. unplug()
 * ends all this and sets descriptor_ to -1, which the other methods check before going on.
 */
#include "vboard/uhidbridge.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/uhid.h>
#include <unistd.h>

namespace ork::sim {

namespace {

constexpr int inputReportBytes = bridge::reportBytes;

// An event is one write of the whole struct; a short write counts as a failure.
bool writeEvent(int descriptor, const uhid_event& event)
{
    const ssize_t n = ::write(descriptor, &event, sizeof event);
    return n == ssize_t(sizeof event);
}

// Fills at most size - 1 bytes and relies on the caller's zeroed buffer for the closing null.
void copyText(char* to, size_t size, const char* text)
{
    std::strncpy(to, text, size - 1);
}

} // namespace

UhidBridge::UhidBridge(ChipObserver* observer, UhidBridgeSettings settings, QObject* parent)
    : QObject(parent), settings_(settings), bridge_(observer)
{
    deadline_.setSingleShot(true);
    deadline_.setTimerType(Qt::PreciseTimer);
    connect(&deadline_, &QTimer::timeout, this, &UhidBridge::timeUp);
    bridge_.setCharactersPerSecond(settings_.charactersPerSecond);
}

UhidBridge::~UhidBridge()
{
    // Closing /dev/uhid removes the device.
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

bool UhidBridge::create(QString* error)
{
    // Nonblocking, so readEvents() can read until nothing is left without stalling the event loop.
    descriptor_ = ::open("/dev/uhid", O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (descriptor_ < 0) {
        *error = QStringLiteral("can't open /dev/uhid: %1")
                     .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    const QByteArray descriptor =
        bridgeReportDescriptor(inputReportBytes, settings_.outputReportBytes);
    uhid_event event{};
    event.type = UHID_CREATE2;
    copyText(reinterpret_cast<char*>(event.u.create2.name), sizeof event.u.create2.name,
             "ORK7350 virtual USB bridge");
    copyText(reinterpret_cast<char*>(event.u.create2.phys), sizeof event.u.create2.phys,
             "ork7350-vboard");
    event.u.create2.rd_size = quint16(descriptor.size());
    event.u.create2.bus = 0x03; // USB
    event.u.create2.vendor = bridge::vendorId;
    event.u.create2.product = bridge::productId;
    std::memcpy(event.u.create2.rd_data, descriptor.constData(), size_t(descriptor.size()));
    if (!writeEvent(descriptor_, event)) {
        *error = QStringLiteral("can't create the device: %1")
                     .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // Time 0 of the simulated bridge; now() has no meaning before this.
    clock_.start();
    notifier_ = std::make_unique<QSocketNotifier>(descriptor_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &UhidBridge::readEvents);
    return true;
}

void UhidBridge::readEvents()
{
    for (;;) {
        uhid_event event{};
        const ssize_t n = ::read(descriptor_, &event, sizeof event);
        if (n < 0 && errno == EINTR)
            continue;
        // Usually EAGAIN: the queue is empty, and the notifier calls again when more arrives.
        if (n <= 0)
            break;
        switch (event.type) {
        case UHID_START:
            emit said(QStringLiteral("USB bridge 0fff:0002 up (input reports of %1 bytes, output "
                                     "reports of %2)")
                          .arg(inputReportBytes)
                          .arg(settings_.outputReportBytes));
            break;
        case UHID_OUTPUT:
            output(QByteArrayView(reinterpret_cast<const char*>(event.u.output.data),
                                  qMin<qsizetype>(event.u.output.size, UHID_DATA_MAX)));
            // output() may have unplugged the bridge, leaving no descriptor to read and no timer
            // to arm.
            if (descriptor_ < 0)
                return;
            break;
        case UHID_GET_REPORT:
            // No feature reports: say so at once rather than let the kernel wait.
            refuseReportRequest(UHID_GET_REPORT_REPLY, event.u.get_report.id);
            break;
        case UHID_SET_REPORT:
            refuseReportRequest(UHID_SET_REPORT_REPLY, event.u.set_report.id);
            break;
        default:
            break;
        }
    }
    armTimer();
}

void UhidBridge::refuseReportRequest(quint32 replyType, quint32 id)
{
    // Both replies begin with the request's id and an error code.
    uhid_event reply{};
    reply.type = replyType;
    reply.u.get_report_reply.id = id;
    reply.u.get_report_reply.err = EIO;
    writeEvent(descriptor_, reply);
}

void UhidBridge::output(QByteArrayView report)
{
    ++reports_;
    // Reports count from 1 and the fatal one is not passed on: with 3, two reports are handled and
    // the third unplugs.
    if (settings_.vanishAtReport > 0 && reports_ >= settings_.vanishAtReport) {
        unplug(QStringLiteral("unplugged at output report %1").arg(reports_));
        return;
    }
    const VirtualBridge::Reply reply = bridge_.take(report, now());
    // Summed over the reports of a frame, then told and cleared once the frame is complete.
    if (reply.step.fullPiece)
        ++acknowledgements_;
    if (reply.step.frame) {
        emit said(QStringLiteral("usb: frame of %1 bytes in %2 reports, %3 acknowledged")
                      .arg(reply.step.frame->size())
                      .arg(reply.step.reports)
                      .arg(acknowledgements_));
        acknowledgements_ = 0;
    } else if (!reply.step.fullPiece) {
        // Neither completed a frame nor counted as a full piece.
        emit said(QStringLiteral("usb: output report of %1 bytes ignored").arg(report.size()));
    }
    send(reply.bytes);
}

void UhidBridge::send(const QByteArray& bytes)
{
    for (char byte : bytes) {
        if (descriptor_ < 0)
            return;
        const QByteArray report = bridgeInputReport(quint8(byte), inputReportBytes);
        uhid_event event{};
        event.type = UHID_INPUT2;
        event.u.input2.size = quint16(report.size());
        std::memcpy(event.u.input2.data, report.constData(), size_t(report.size()));
        // A refused report means the device is lost. The reason is built before unplug() runs, as
        // its system calls may change errno.
        if (!writeEvent(descriptor_, event)) {
            unplug(QStringLiteral("lost: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
            return;
        }
    }
}

void UhidBridge::timeUp()
{
    // The bytes due by now go out first. If sending them unplugs the bridge, armTimer() sees the
    // closed descriptor and leaves the timer stopped.
    send(bridge_.advanceTo(now()));
    armTimer();
}

void UhidBridge::armTimer()
{
    const std::optional<SimTime> next = bridge_.nextDeadline();
    if (!next || descriptor_ < 0) {
        deadline_.stop();
        return;
    }
    // A deadline already past fires at once: due at 500 ms with the clock at 520 gives 0, not -20.
    deadline_.start(std::max(SimTime(0), *next - now()));
}

// Needs an open descriptor.
void UhidBridge::unplug(const QString& why)
{
    uhid_event event{};
    event.type = UHID_DESTROY;
    writeEvent(descriptor_, event);
    // Removed before the close, so it never watches a closed or reused descriptor number.
    notifier_.reset();
    ::close(descriptor_);
    // Also keeps the destructor from closing it twice.
    descriptor_ = -1;
    bridge_.unplug();
    deadline_.stop();
    // Signals come last, when the state is settled, since gone() may end the event loop.
    emit said(QStringLiteral("USB bridge %1").arg(why));
    emit gone();
}

} // namespace ork::sim
