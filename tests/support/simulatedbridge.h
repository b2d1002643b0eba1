#pragma once

#include "chip/chipprotocol.h"
#include "link/hidbackend.h"

#include <QByteArray>
#include <QList>

#include <chrono>
#include <memory>

namespace ork::sim {
class ChipModel;
}

// The board's USB bridge played in memory: it reassembles the output reports
// it gets into frames and answers like the bridge would. Every handle opened
// on it gets its own copy of each input report, as hidraw does; a report that
// comes while no handle is open is lost. With a chip connected, each frame
// goes to it and its answers come back one byte per input report.
class SimulatedBridge final : public ork::HidBackend {
public:
    enum class Acknowledgement { AfterEachFullPiece, TwiceAfterEachFullPiece, None };

    SimulatedBridge();
    ~SimulatedBridge() override;

    ork::HidOpening openFirst(quint16 vendorId, quint16 productId) override;

    // How it behaves.
    void setAcknowledgement(Acknowledgement mode);
    void setReportLengths(ork::HidReportLengths lengths);
    // Chip bytes answered after every frame the bridge has reassembled.
    void setAnswersAfterEachFrame(const QByteArray& chipBytes);
    // The bridge is unplugged the moment the `n`-th report (from 1) arrives;
    // that report is not taken.
    void vanishAtReport(int n);
    // Present, but every open fails for `reason` (no permission); empty opens again.
    void refuseOpening(const QString& reason);
    // Frames reassembled from now on go to `chip`, kept, not owned, at the
    // chip's time (see advanceChipClock).
    void connectChip(ork::sim::ChipModel& chip);
    // Lets the chip's time run on to `now`; what falls due (the end of
    // speech) is answered.
    void advanceChipClock(ork::sim::SimTime now);

    // What it says.
    void answer(quint8 chipByte);
    void acknowledge();
    void sendInputReport(const QByteArray& report);

    // Unplugged, it loses the pieces of a frame it had not finished.
    void vanish();
    void plugIn();

    // What it got.
    QList<QByteArray> reports() const;
    QList<QByteArray> frames() const;
    int searches() const;
    int openHandles() const;
    // The longest any read was allowed to wait for a report.
    std::chrono::milliseconds longestReadLimit() const;
    // Input reports still waiting on the open handles.
    int unreadInputReports() const;
    // Without automatic acknowledgements: reports that came while a full piece
    // still awaited acknowledge(), which answers the oldest (any more are
    // strays). Nothing but a nested frame should cause one.
    int reportsAheadOfAcknowledgement() const;

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};
