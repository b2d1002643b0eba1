/*
 * Plays a USB HID bridge in memory, with its state in one Shared object held by the bridge and by
 * each handle opened on it. A report written to a handle goes through take() to the reassembler;
 * acknowledgements, chip answers and fixed answers return through deliver() into the handles'
 * inboxes. Each arrival rings the handle's eventfd, so a reader can wait on a descriptor.
 * Unplugging kills the open handles for good, and a device plugged in again has to be opened anew.
 */
#include "support/simulatedbridge.h"

#include "board/usbbridge.h"
#include "chip/chipmodel.h"
#include "link/usblink.h"

#include <QThread>

#include <sys/eventfd.h>
#include <unistd.h>

#include <deque>
#include <vector>

namespace {
constexpr quint8 acknowledgementByte = ork::sim::bridge::acknowledgement;
}

class SimulatedHandle;

struct SimulatedBridge::Shared {
    bool present = true;
    Acknowledgement acknowledgement = Acknowledgement::AfterEachFullPiece;
    ork::HidReportLengths lengths{33, 33};
    QByteArray answersAfterEachFrame;
    int vanishAtReport = 0;
    QString refusal;
    std::chrono::milliseconds longestReadLimit{0};
    int reportsArrived = 0;
    int searches = 0;
    int unacknowledgedPieces = 0;
    int reportsAheadOfAcknowledgement = 0;
    ork::sim::ChipModel* chip = nullptr;
    ork::sim::SimTime chipClock{0};
    QList<QByteArray> reports;
    QList<QByteArray> frames;
    ork::sim::BridgeReassembler reassembler;
    // Not owned: a handle enters itself when constructed and leaves when destroyed, so no pointer
    // here outlives its handle.
    std::vector<SimulatedHandle*> handles;

    void deliver(const QByteArray& inputReport);
    void deliverByte(quint8 byte)
    {
        // The byte sits at index 1 behind a zero byte, and the rest is zero: with an input length
        // of 33, one answer is followed by 31 zeros. The minimum of 2 keeps index 1 valid for
        // shorter lengths.
        QByteArray report(qMax<qsizetype>(lengths.input, 2), '\0');
        report[1] = char(byte);
        deliver(report);
    }
    void deliverBytes(const QByteArray& bytes)
    {
        for (char byte : bytes)
            deliverByte(quint8(byte));
    }
    // The frame is recorded before anything answers it, and the chip's answers go out ahead of the
    // fixed ones.
    void frameComplete(const QByteArray& frame)
    {
        frames.append(frame);
        if (chip)
            deliverBytes(chip->receive(frame, chipClock));
        for (char byte : answersAfterEachFrame)
            deliverByte(quint8(byte));
    }
    void take(const QByteArray& report);
    void unplug();
};

class SimulatedHandle final : public ork::HidDevice {
public:
    // The lengths are copied at opening, so a later setReportLengths() doesn't change what this
    // handle reports.
    explicit SimulatedHandle(std::shared_ptr<SimulatedBridge::Shared> shared)
        : shared_(std::move(shared)), lengths_(shared_->lengths),
          doorbell_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
    {
        shared_->handles.push_back(this);
    }
    ~SimulatedHandle() override
    {
        std::erase(shared_->handles, this);
        ::close(doorbell_);
    }
    SimulatedHandle(const SimulatedHandle&) = delete;
    SimulatedHandle& operator=(const SimulatedHandle&) = delete;

    ork::HidReportLengths reportLengths() const override { return lengths_; }

    int writeReport(QByteArrayView report) override
    {
        if (dead_)
            return -1;
        // Reports are counted only while a vanishing is armed. With vanishAtReport(2) the first
        // report makes the count 1 and is taken; the second makes it 2, disarms the trigger,
        // unplugs the bridge and fails. Disarming keeps a bridge plugged in again from vanishing
        // at its next report.
        if (shared_->vanishAtReport > 0 && ++shared_->reportsArrived >= shared_->vanishAtReport) {
            shared_->vanishAtReport = 0;
            shared_->unplug();
            return -1;
        }
        shared_->take(report.toByteArray());
        return int(report.size());
    }

    int readReport(QByteArray& report, std::chrono::milliseconds limit) override
    {
        // Noted before the dead check, so a read on a vanished device counts too.
        shared_->longestReadLimit = std::max(shared_->longestReadLimit, limit);
        // Checked before the inbox: reports still queued when the device vanishes can't be read
        // any more.
        if (dead_)
            return -1;
        if (inbox_.empty()) {
            // A real read blocks for its limit; a short nap keeps a waiting
            // bench from spinning without making the tests slow.
            if (limit.count() > 0)
                QThread::msleep(1);
            return 0;
        }
        const QByteArray next = inbox_.front();
        inbox_.pop_front();
        // A buffer shorter than the report gets its beginning, and the rest is lost, since the
        // report has already left the inbox.
        const qsizetype n = qMin(next.size(), report.size());
        std::copy_n(next.constData(), n, report.data());
        return int(n);
    }

    // Rings as hidraw's descriptor does: when a report comes, and when the
    // device is gone.
    int readinessDescriptor() const override { return doorbell_; }
    // One read resets the eventfd's counter however often it rang, and reports still queued don't
    // ring again. A reader therefore has to go on until readReport() returns 0, not take one
    // report per wake-up. A dead handle rings again at once, so its descriptor stays readable and
    // the loss can't be missed.
    void clearReadiness() override
    {
        quint64 rings = 0;
        (void)!::read(doorbell_, &rings, sizeof rings);
        if (dead_)
            ring();
    }

    void receive(const QByteArray& inputReport)
    {
        inbox_.push_back(inputReport);
        ring();
    }
    int unread() const { return int(inbox_.size()); }
    void kill()
    {
        dead_ = true;
        ring();
    }

private:
    // Must stay declared before lengths_: members are initialised in this order, and lengths_ is
    // read through shared_.
    std::shared_ptr<SimulatedBridge::Shared> shared_;
    ork::HidReportLengths lengths_;
    void ring()
    {
        const quint64 one = 1;
        (void)!::write(doorbell_, &one, sizeof one);
    }

    std::deque<QByteArray> inbox_;
    bool dead_ = false;
    int doorbell_;
};

// Input reports sent while the bridge is unplugged are dropped, not kept for plugIn().
void SimulatedBridge::Shared::deliver(const QByteArray& inputReport)
{
    if (!present)
        return;
    for (SimulatedHandle* handle : handles)
        handle->receive(inputReport);
}

// Handles stay in the list until their owner destroys them, so openHandles() still counts dead
// ones. The recorded reports and frames are kept.
void SimulatedBridge::Shared::unplug()
{
    present = false;
    reassembler.reset();
    unacknowledgedPieces = 0;
    for (SimulatedHandle* handle : handles)
        handle->kill();
}

void SimulatedBridge::Shared::take(const QByteArray& report)
{
    reports.append(report);
    // Tested before this report is reassembled, so the report that completes a piece isn't counted
    // against its own acknowledgement.
    if (unacknowledgedPieces > 0)
        ++reportsAheadOfAcknowledgement;
    const ork::sim::BridgeReassembler::Step step = reassembler.take(report);
    // When one step completes both a piece and a frame, the acknowledgement goes out before the
    // frame's answers.
    if (step.fullPiece) {
        if (acknowledgement == Acknowledgement::None)
            ++unacknowledgedPieces;
        else
            deliverByte(acknowledgementByte);
        if (acknowledgement == Acknowledgement::TwiceAfterEachFullPiece)
            deliverByte(acknowledgementByte);
    }
    if (step.frame)
        frameComplete(*step.frame);
}

SimulatedBridge::SimulatedBridge() : shared_(std::make_shared<Shared>()) {}

SimulatedBridge::~SimulatedBridge()
{
    // Handles still open (a window outliving the bridge) just see it gone.
    for (SimulatedHandle* handle : shared_->handles)
        handle->kill();
}

// The search is counted even when it finds nothing. An absent bridge or other ids give nullptr,
// while a present but refused one gives an opening that carries the reason.
ork::HidOpening SimulatedBridge::openFirst(quint16 vendorId, quint16 productId)
{
    ++shared_->searches;
    if (!shared_->present || vendorId != ork::usb::bridgeVendorId ||
        productId != ork::usb::bridgeProductId)
        return nullptr;
    if (!shared_->refusal.isEmpty())
        return ork::HidOpening::refused(shared_->refusal);
    return std::make_unique<SimulatedHandle>(shared_);
}

void SimulatedBridge::setAcknowledgement(Acknowledgement mode)
{
    shared_->acknowledgement = mode;
}

void SimulatedBridge::setReportLengths(ork::HidReportLengths lengths)
{
    shared_->lengths = lengths;
}

void SimulatedBridge::setAnswersAfterEachFrame(const QByteArray& chipBytes)
{
    shared_->answersAfterEachFrame = chipBytes;
}

void SimulatedBridge::vanishAtReport(int n)
{
    shared_->vanishAtReport = n;
    shared_->reportsArrived = 0;
}

void SimulatedBridge::refuseOpening(const QString& reason)
{
    shared_->refusal = reason;
}

void SimulatedBridge::connectChip(ork::sim::ChipModel& chip)
{
    shared_->chip = &chip;
}

void SimulatedBridge::advanceChipClock(ork::sim::SimTime now)
{
    // Stored even without a chip, so one connected later receives its frames at this time.
    shared_->chipClock = now;
    if (shared_->chip)
        shared_->deliverBytes(shared_->chip->advanceTo(now));
}

void SimulatedBridge::answer(quint8 chipByte)
{
    shared_->deliverByte(chipByte);
}

void SimulatedBridge::acknowledge()
{
    // The count stops at zero, but the byte is sent regardless, which lets a test send a stray
    // acknowledgement.
    if (shared_->unacknowledgedPieces > 0)
        --shared_->unacknowledgedPieces;
    shared_->deliverByte(acknowledgementByte);
}

void SimulatedBridge::sendInputReport(const QByteArray& report)
{
    shared_->deliver(report);
}

void SimulatedBridge::vanish()
{
    shared_->unplug();
}

void SimulatedBridge::plugIn()
{
    shared_->present = true;
}

QList<QByteArray> SimulatedBridge::reports() const
{
    return shared_->reports;
}

QList<QByteArray> SimulatedBridge::frames() const
{
    return shared_->frames;
}

int SimulatedBridge::searches() const
{
    return shared_->searches;
}

int SimulatedBridge::openHandles() const
{
    return int(shared_->handles.size());
}

std::chrono::milliseconds SimulatedBridge::longestReadLimit() const
{
    return shared_->longestReadLimit;
}

int SimulatedBridge::unreadInputReports() const
{
    int unread = 0;
    for (const SimulatedHandle* handle : shared_->handles)
        unread += handle->unread();
    return unread;
}

int SimulatedBridge::reportsAheadOfAcknowledgement() const
{
    return shared_->reportsAheadOfAcknowledgement;
}
