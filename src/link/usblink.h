#pragma once

#include "link/hidbackend.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace ork {

namespace usb {
// The board's USB bridge.
inline constexpr quint16 bridgeVendorId = 0x0FFF;
inline constexpr quint16 bridgeProductId = 0x0002;
// Every report layout below is for 33-byte output reports.
inline constexpr qint16 reportSize = 33;
inline constexpr qsizetype fullPieceBytes = 31;
inline constexpr qsizetype shortFrameMaximum = 3;
inline constexpr quint8 fullPieceMarker = 0xFC;
inline constexpr quint8 lastPieceMarker = 0xBC;
// A bridge that has not acknowledged a full piece by then is not going to.
inline constexpr std::chrono::milliseconds acknowledgementTimeout{2000};
} // namespace usb

// Whether the bench's udev rule for the bridge (70-ork7350-usb.rules) is in
// one of udev's rule folders.
bool bridgeUdevRuleInstalled(const QStringList& ruleFolders = {});

// The acknowledgement wait's turn of the thread's event loop, for a caller
// with one: its events run (clicks, serial notifications, the bridge's own
// reports) and it returns after one came, or at `limit`.
void awaitEventsAtMost(std::chrono::milliseconds limit);

struct UsbOutputReport {
    QByteArray bytes; // usb::reportSize bytes, report number 0 first
    bool awaitsAcknowledgement = false;
    bool operator==(const UsbOutputReport&) const = default;
};

// The output reports that carry `frame`: the short form for 1 to 3 bytes,
// otherwise full pieces of 31 bytes, each acknowledged by the bridge, and a
// last piece with its count (0 to 30). An empty frame needs no report.
QList<UsbOutputReport> usbOutputReports(QByteArrayView frame);

// What the link knows of the bridge for the run.
struct UsbLinkState {
    bool deviceDetected = false;    // the last search found and opened the bridge
    bool lastDeviceReached = false; // the last search ran out of devices
    qint16 inputReportLength = 0;
    qint16 outputReportLength = 0;
};

// The USB HID link to the board's bridge. It runs on the caller's thread.
// Where that thread has an event loop, the link watches the open bridge and
// reads its reports as they come; the acknowledgement wait hands control back
// through `awaitEvents`, which may send frames of its own through this link
// before it returns.
class UsbLink {
public:
    enum class Notice {
        ConnectionFailed,        // the bridge can't be reached
        BridgeRefused,           // the bridge is there but can't be opened; the detail says why
        OperationFailed,         // a report was not written
        AcknowledgementTimedOut, // a full piece was never acknowledged
        UnsuitableBridge,        // the bridge's output reports are not 33 bytes long
    };
    struct Hooks {
        std::function<void(const QString&)> answerLine; // an answer line, ended by CR LF
        std::function<void(Notice, const QString& detail)> notice;
        // Runs the caller's events, waiting at most `limit` for one to come.
        // Without it the acknowledgement wait waits on the bridge alone.
        std::function<void(std::chrono::milliseconds limit)> awaitEvents;
        // The bridge was opened (true) or is no longer open (false).
        std::function<void(bool open)> bridgeOpenChanged;
        // Byte 1 of every report that came, but the bridge's acknowledgement.
        std::function<void(quint8)> answerByte;
    };
    enum class WriteResult { Written, NotWritten, Withheld };

    UsbLink(HidBackend& backend, Hooks hooks,
            std::chrono::milliseconds acknowledgementTimeout = usb::acknowledgementTimeout);
    ~UsbLink();
    UsbLink(const UsbLink&) = delete;
    UsbLink& operator=(const UsbLink&) = delete;

    // Closes the handles of the previous search, then finds and opens the
    // bridge. Tells ConnectionFailed when there is none, BridgeRefused when it
    // is there but can't be opened.
    bool FindTheHid();
    // Searches again, then writes one report. NotWritten has told the
    // operator; Withheld is a bridge the layout does not fit.
    WriteResult WriteReport(QByteArray report);
    // Reads the input reports that have come, without waiting, and
    // interprets byte 1 of each.
    void ReadReport();
    // Closes the bridge, reading what it still had; the next report opens it again.
    void close();
    // Sends a whole frame; false when it was abandoned or withheld.
    bool transmit(const QByteArray& frame);

    const UsbLinkState& state() const { return state_; }
    // 1 while a full piece awaits its acknowledgement; a nested transmission
    // shares it, so its acknowledgement also ends the outer wait.
    quint8 usbAckPending() const
    {
        return acknowledgementsReceived_ < acknowledgementsExpected_ ? 1 : 0;
    }

private:
    struct Ticket {
        quint64 number;
        quint64 epoch;
    };
    enum class AckWait { Acknowledged, BridgeGone, TimedOut };

    void interpret(const QByteArray& inputReport);
    // Reads one report that has come; false when none had, or the bridge is gone.
    bool readOneReport();
    // The open bridge's reports are read when it says they came.
    void watchDevice();
    void reportsCame();
    // Without the caller's events: waits for the bridge to say something.
    void waitForBridge(std::chrono::milliseconds limit);
    void closeDevice();
    void loseDevice();
    qsizetype readBufferSize() const;
    void tell(Notice notice, const QString& detail = {});
    void setBridgeOpen(bool open);

    Ticket expectAcknowledgement();
    void acknowledgementArrived();
    void writeOffAcknowledgements();
    std::optional<AckWait> settled(const Ticket& ticket) const;
    AckWait awaitAcknowledgement(const Ticket& ticket);

    HidBackend& backend_;
    Hooks hooks_;
    std::chrono::milliseconds acknowledgementTimeout_;
    UsbLinkState state_;
    std::unique_ptr<HidDevice> device_;
    QSocketNotifier readiness_{QSocketNotifier::Read};
    bool unsuitableBridgeTold_ = false;
    bool bridgeOpen_ = false;
    // Full pieces written and acknowledgements received; the bridge answers
    // them in order. Writing off the outstanding ones starts a new epoch.
    quint64 acknowledgementsExpected_ = 0;
    quint64 acknowledgementsReceived_ = 0;
    quint64 acknowledgementEpoch_ = 0;
};

} // namespace ork
