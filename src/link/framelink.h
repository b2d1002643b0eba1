#pragma once

#include "protocol/chipanswers.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

namespace ork {

class HidBackend;
class QtSerialPort;
class UsbLink;

// Either link as a frame sender uses it: open once, send whole frames, hear
// answer bytes with their texts and meanings.
class FrameLink : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Nothing when open; otherwise why not, in one line that names the device.
    virtual std::optional<QString> open() = 0;
    // What the operator calls the link: "COM1 (/dev/ttyUSB0)", a device, the bridge.
    virtual QString name() const = 0;
    virtual void send(const QByteArray& frame) = 0;
    // Sends what is queued, then closes.
    virtual void close() = 0;
    // The text budget of one frame on this link.
    virtual int maxTextBytes() const = 0;
    // How long `bytes` take on the line, to add to an answer's wait.
    virtual std::chrono::milliseconds sendingTime(qsizetype bytes) const = 0;

signals:
    void answersArrived(const QList<ork::Answer>& answers);
    // Every byte of the last frame sent has been handed to the system.
    void frameWritten();
    // The open link failed; nothing more will come or go.
    void lost(const QString& reason);
};

// Which serial line to open: COMn as the window numbers its ports, or a device.
struct SerialLine {
    int portNumber = 1; // used when `device` is empty
    QString device;
    qint32 baudRate = 9600;
};

// The serial link at `line`, N,8,1.
class SerialFrameLink final : public FrameLink {
    Q_OBJECT
public:
    explicit SerialFrameLink(const SerialLine& line, QObject* parent = nullptr);
    ~SerialFrameLink() override;

    std::optional<QString> open() override;
    QString name() const override;
    void send(const QByteArray& frame) override;
    void close() override;
    int maxTextBytes() const override;
    std::chrono::milliseconds sendingTime(qsizetype bytes) const override;

private:
    void readAnswers();
    void checkWritten();
    QString whatFailed(const QString& systemReason) const;

    SerialLine line_;
    QtSerialPort* port_;
    QString device_;       // what the port opened
    bool writing_ = false; // frameWritten() is still to come for the last frame
};

// The board's USB bridge; its input reports are read as they come.
class UsbFrameLink final : public FrameLink {
    Q_OBJECT
public:
    // `backend` is kept, not owned; null reaches the bridge through hidapi.
    explicit UsbFrameLink(HidBackend* backend = nullptr, QObject* parent = nullptr);
    ~UsbFrameLink() override;

    std::optional<QString> open() override;
    QString name() const override;
    void send(const QByteArray& frame) override;
    void close() override;
    int maxTextBytes() const override;
    std::chrono::milliseconds sendingTime(qsizetype bytes) const override;

private:
    std::unique_ptr<HidBackend> ownBackend_;
    HidBackend* backend_;
    std::unique_ptr<UsbLink> link_;
    QString failure_;
};

} // namespace ork
