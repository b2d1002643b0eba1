#pragma once

#include "ctl/ctlcommand.h"
#include "ctl/ctloutput.h"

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
} // namespace ork

namespace ork::ctl {

// The bench's links as the tool uses them: open once, send whole frames,
// hear answer bytes with their texts.
class CtlLink : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Nothing when open; otherwise why not, in one line.
    virtual std::optional<QString> open() = 0;
    virtual void send(const QByteArray& frame) = 0;
    // The text budget of one frame on this link.
    virtual int maxTextBytes() const = 0;
    // How long `bytes` take on the line, to add to an answer's wait.
    virtual std::chrono::milliseconds sendingTime(qsizetype bytes) const = 0;

signals:
    void answersArrived(const QList<ork::ctl::Answer>& answers);
    // The open link failed; nothing more will come or go.
    void lost(const QString& reason);
};

// The serial link: COMn as the window maps it, or a device.
class SerialCtlLink final : public CtlLink {
    Q_OBJECT
public:
    explicit SerialCtlLink(const LinkChoice& choice, QObject* parent = nullptr);
    ~SerialCtlLink() override;

    std::optional<QString> open() override;
    void send(const QByteArray& frame) override;
    int maxTextBytes() const override;
    std::chrono::milliseconds sendingTime(qsizetype bytes) const override;

private:
    void readAnswers();

    LinkChoice choice_;
    QtSerialPort* port_;
};

// The board's USB bridge; its input reports are polled as the window polls them.
class UsbCtlLink final : public CtlLink {
    Q_OBJECT
public:
    // `backend` is kept, not owned; null reaches the bridge through hidapi.
    explicit UsbCtlLink(HidBackend* backend = nullptr, QObject* parent = nullptr);
    ~UsbCtlLink() override;

    std::optional<QString> open() override;
    void send(const QByteArray& frame) override;
    int maxTextBytes() const override;
    std::chrono::milliseconds sendingTime(qsizetype bytes) const override;

private:
    std::unique_ptr<HidBackend> ownBackend_;
    HidBackend* backend_;
    std::unique_ptr<UsbLink> link_;
    quint8 usbAckPending_ = 0;
    QTimer poll_;
    QString failure_;
};

} // namespace ork::ctl
