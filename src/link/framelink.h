#pragma once

#include "link/outgoingframes.h"
#include "link/qtserialport.h"
#include "link/usblink.h"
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

// How the serial link writes a frame: in one write, or, when longer than
// serialPieceBytes, in two that make one frame. The USB link sends every
// frame in its reports.
enum class FrameWrites { One, LongInTwo };

// Either link as both programs use it: open, send whole frames, hear answer
// bytes with their texts and meanings. The link reads no settings: the
// program turns the operator's COMn into a device.
class FrameLink : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Nothing when open; otherwise why not, in one line that names the device.
    virtual std::optional<QString> open() = 0;
    // What the operator calls the link: "COM1 (/dev/ttyUSB0)", a device, the bridge.
    virtual QString name() const = 0;
    // Whether send() puts a frame on its way: an open port does; the bridge
    // is looked for again by every frame, so that link always takes one.
    virtual bool acceptsFrames() const = 0;
    // Whether send() runs the caller's events before it returns (the
    // bridge's acknowledgement wait): answers and clicks may come meanwhile.
    virtual bool sendRunsEvents() const = 0;
    virtual void send(const QByteArray& frame, FrameWrites writes) = 0;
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
    int portNumber = 1; // used when `device` is empty; its device is set with setDevice
    QString device;
    qint32 baudRate = 9600;
};

// The serial link at `line`, N,8,1.
class SerialFrameLink final : public FrameLink {
    Q_OBJECT
public:
    explicit SerialFrameLink(const SerialLine& line, QObject* parent = nullptr);
    ~SerialFrameLink() override;

    // For a line chosen by COM number: the number and the device that holds
    // it now, for the next open(); empty when none does, and open() then fails.
    void setDevice(int portNumber, const QString& device);
    // "9600,N,8,1", at once on an open port; false when not understood.
    bool setSettings(const QString& settings);
    // How long answer bytes may go on coming before they are read (the
    // version answer's text comes behind its first byte); what comes
    // meanwhile is read with them. None at first: each arrival is read at once.
    void setAnswerWait(std::chrono::milliseconds wait);
    // While off, what comes is held unread (up to the port's bound) until
    // something comes after it is back on, and a wait under way reads nothing.
    void setReadingAnswers(bool reading);
    // Whether open() drops answers left from before it (a 4F, the power-up
    // 4A): they are not this run's. On at first.
    void setDroppingEarlierAnswers(bool dropping) { dropEarlierAnswers_ = dropping; }
    // The port's own settings and reports: its receive bound and what was
    // dropped beyond it, why an open failed, a lost line's unsent frames,
    // the progress of a close's wait.
    SerialPort& port();

    std::optional<QString> open() override;
    QString name() const override;
    bool isOpen() const;
    bool acceptsFrames() const override { return isOpen(); }
    bool sendRunsEvents() const override { return false; }
    void send(const QByteArray& frame, FrameWrites writes) override;
    void close() override;
    // The same, and the frames that did not wholly leave.
    QList<UnsentFrame> closeTellingUnsent();
    // For a program ending without an event loop.
    QList<UnsentFrame> closeWithoutEvents();
    int maxTextBytes() const override;
    std::chrono::milliseconds sendingTime(qsizetype bytes) const override;

signals:
    // The bytes of one read as they came, for a reader that takes the read
    // apart in its own way; answersArrived() follows only where heard.
    void bytesRead(const QByteArray& read);

private:
    void answerBytesCame();
    void readAnswers();
    void checkWritten();
    void closed();
    QString whatFailed(const QString& systemReason) const;

    SerialLine line_;
    LineSettings settings_;
    QString target_; // what the next open() goes for
    QtSerialPort* port_;
    QString device_;       // what the port opened
    bool writing_ = false; // frameWritten() is still to come for the last frame
    QTimer answerWait_;
    bool readingAnswers_ = true;
    bool dropEarlierAnswers_ = true;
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
    bool acceptsFrames() const override { return true; }
    bool sendRunsEvents() const override { return true; }
    void send(const QByteArray& frame, FrameWrites writes) override;
    void close() override;
    int maxTextBytes() const override;
    std::chrono::milliseconds sendingTime(qsizetype bytes) const override;
    // 1 while a full piece awaits the bridge's acknowledgement.
    quint8 usbAckPending() const { return link_->usbAckPending(); }

signals:
    // What went wrong as it happens, for a caller that words each case itself.
    void notice(ork::UsbLink::Notice notice, const QString& detail);

private:
    std::unique_ptr<HidBackend> ownBackend_;
    HidBackend* backend_;
    std::unique_ptr<UsbLink> link_;
    QString failure_;
};

} // namespace ork
