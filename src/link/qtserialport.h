#pragma once

#include "link/outgoingframes.h"
#include "link/serialport.h"

#include <QSerialPort>

#include <array>
#include <chrono>

namespace ork {

// Parses "9600,N,8,1"; false when the text is not a line setting.
struct LineSettings {
    qint32 baudRate = 9600;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
};
bool parseLineSettings(const QString& text, LineSettings& settings);

// The speeds the chip's serial line runs at, in bit/s; the window's Combo2
// lists them in this order.
inline constexpr std::array<qint32, 4> lineSpeeds = {4800, 9600, 57600, 115200};
// The settings text of `baudRate` with no parity, eight data bits and one stop bit.
QString lineSettingsText(qint32 baudRate);

// How long `bytes` take on the line, with start, parity and stop bits,
// rounded up to the millisecond.
std::chrono::milliseconds lineTime(qint64 bytes, const LineSettings& settings);

// How long a close waits for `bytes` still queued: their time on the line
// with start, parity and stop bits, plus a margin for adapters and drivers.
std::chrono::milliseconds drainTimeLimit(qint64 bytes, const LineSettings& settings);
// How long a close waits on a far end that takes no byte at all: a pty
// takes bytes again only once its reader has emptied most of 4 kB.
inline constexpr std::chrono::milliseconds drainStallLimit{5000};

// The serial port on QSerialPort, on the device it is given.
class QtSerialPort final : public SerialPort {
    Q_OBJECT
public:
    // Held received bytes: enough for any answer and the version text.
    static constexpr qsizetype minimumHeldBytes = 4096;

    explicit QtSerialPort(QObject* parent = nullptr);
    ~QtSerialPort() override;

    void setDevice(const QString& device) override { device_ = device; }
    // The device the last open() went for, and why it failed, in the system's words.
    QString deviceTried() const { return port_.portName(); }
    QString openError() const { return port_.errorString(); }
    QSerialPort::SerialPortError openErrorKind() const { return port_.error(); }
    // Drops what the driver and this port hold of received bytes: answers
    // left from before the open.
    void discardReceived();
    // Bytes written but not yet handed to the driver.
    qint64 bytesToWrite() const { return port_.bytesToWrite(); }
    bool setSettings(const QString& settings) override;
    void setReceiveBufferSize(int bytes) override;
    void setHeldBytesBounded(bool bounded) override { heldBounded_ = bounded; }
    bool open() override;
    PortOpenFailure openFailure() const override;
    QList<UnsentFrame> close() override;
    // Blocking writes instead of an event loop.
    QList<UnsentFrame> closeWithoutEvents() override;
    void abandonDrain() override { drainAbandoned_ = true; }
    bool isOpen() const override;
    bool write(QByteArrayView bytes, FramePart part = FramePart::Start) override;
    QByteArray readAll() override;

signals:
    // What QSerialPort held of the bytes written has all gone to the driver
    // (a write the driver took whole never waits there, and says nothing).
    void allHandedOn();

private:
    void handleError(QSerialPort::SerialPortError error);
    void takeArrived();
    // Bytes the driver accepted and still holds (0 where it can't tell, as on a pty).
    qint64 driverOutputQueue() const;
    bool outputDrained() const;
    qint64 bytesLeft() const;
    // The frames not wholly written, counted from what QSerialPort and the
    // driver still hold.
    // The frames not wholly sent; the rest is dropped and the port closed.
    QList<UnsentFrame> dropTheRestAndClose();
    QList<UnsentFrame> unsentNow();
    void waitForOutput(std::chrono::milliseconds limit);

    QSerialPort port_;
    QString device_;
    QString systemLocation_; // what the last open() went for, "/dev/pts/3"
    LineSettings settings_;
    qsizetype heldBound_ = minimumHeldBytes;
    bool heldBounded_ = true;
    QByteArray held_;
    bool overflowReported_ = false;
    OutgoingFrames outgoing_;
    // Writes since the record of queued frames last forgot those past the driver.
    static constexpr int writesBetweenSettling = 64;
    int writesUnsettled_ = 0;
    bool draining_ = false;
    bool drainAbandoned_ = false;
};

} // namespace ork
