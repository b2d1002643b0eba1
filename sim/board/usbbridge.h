#pragma once

#include "chip/chipmodel.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace ork::sim {

// The board's USB bridge as the chip's peer sees it: HID reports in and out,
// no I/O of its own. Kept apart from the bench's constants on purpose.
namespace bridge {
inline constexpr quint16 vendorId = 0x0FFF;
inline constexpr quint16 productId = 0x0002;
// Data bytes per report each way, without the report number.
inline constexpr int reportBytes = 32;
inline constexpr quint8 fullPieceMarker = 0xFC;
inline constexpr quint8 lastPieceMarker = 0xBC;
inline constexpr int fullPieceBytes = 31;
inline constexpr int lastPieceMaximum = 30;
inline constexpr int shortFrameMaximum = 3;
// Sent after every full piece: the bridge is ready for the next.
inline constexpr quint8 acknowledgement = 0x5E;
} // namespace bridge

// A vendor-defined HID report descriptor with unnumbered Input and Output
// reports of these many data bytes.
QByteArray bridgeReportDescriptor(int inputBytes, int outputBytes);

// The input report that carries one byte to the host: the byte first, then
// zeros, `inputBytes` long (no report number: the reports are unnumbered).
QByteArray bridgeInputReport(quint8 byte, int inputBytes);

// Puts frames back together from output reports, as the bridge does.
class BridgeReassembler {
public:
    struct Step {
        bool fullPiece = false;          // a 0xFC piece: the host awaits 0x5E
        std::optional<QByteArray> frame; // the frame this report completed
        int reports = 0;                 // reports that carried the frame
        bool operator==(const Step&) const = default;
    };
    // One output report, report number first (0x00, then the data bytes).
    // Reports of other lengths are not the bridge's and are ignored.
    Step take(QByteArrayView report);
    // Unplugged: the pieces of an unfinished frame are lost.
    void reset();

private:
    QByteArray partial_;
};

// The bridge with the chip behind it: each output report in, the bytes to
// send back as input reports out (acknowledgements and the chip's answers).
class VirtualBridge {
public:
    explicit VirtualBridge(ChipObserver* observer = nullptr) : chip_(observer) {}

    struct Reply {
        QByteArray bytes; // one input report each, in order
        BridgeReassembler::Step step;
    };
    Reply take(QByteArrayView outputReport, SimTime now);
    // The chip's time runs on: the end of speech, a frame left unfinished.
    QByteArray advanceTo(SimTime now) { return chip_.advanceTo(now); }
    std::optional<SimTime> nextDeadline() const { return chip_.nextDeadline(); }
    void unplug() { reassembler_.reset(); }
    void setCharactersPerSecond(double charactersPerSecond)
    {
        chip_.setCharactersPerSecond(charactersPerSecond);
    }
    const ChipModel& chip() const { return chip_; }

private:
    ChipModel chip_;
    BridgeReassembler reassembler_;
};

} // namespace ork::sim
