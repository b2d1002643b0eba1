#include "ctl/ctllink.h"

#include "link/hidapibackend.h"
#include "link/portnumbering.h"
#include "link/qtserialport.h"
#include "link/serialpieces.h"
#include "link/usblink.h"
#include "protocol/chipanswers.h"
#include "protocol/commandframe.h"

#include <QCoreApplication>
#include <QStringDecoder>

namespace ork::ctl {

namespace {

// Start, eight data bits, stop.
constexpr int bitsPerByte = 10;

} // namespace

SerialCtlLink::SerialCtlLink(const LinkChoice& choice, QObject* parent)
    : CtlLink(parent), choice_(choice), port_(new QtSerialPort(this))
{
    connect(port_, &SerialPort::dataReceived, this, &SerialCtlLink::readAnswers);
    connect(port_, &SerialPort::connectionLost, this, &CtlLink::lost);
}

SerialCtlLink::~SerialCtlLink() = default;

std::optional<QString> SerialCtlLink::open()
{
    port_->setPortNumber(choice_.portNumber);
    port_->setDeviceName(choice_.device);
    port_->setSettings(QStringLiteral("%1,N,8,1").arg(choice_.baudRate));
    if (port_->open())
        return std::nullopt;
    if (!choice_.device.isEmpty())
        return QStringLiteral("can't open %1: %2").arg(choice_.device, port_->openError());
    const QString port = portEntryName(choice_.portNumber);
    if (port_->deviceTried().isEmpty())
        return QStringLiteral("can't open %1: no serial device holds it (nor is %2 set)")
            .arg(port, portEnvironmentVariable(choice_.portNumber));
    return QStringLiteral("can't open %1 (%2): %3")
        .arg(port, port_->deviceTried(), port_->openError());
}

void SerialCtlLink::send(const QByteArray& frame)
{
    // Long text frames go out in the window's two writes, as one frame.
    writeInSerialPieces(
        frame, [this](const QByteArray& piece, FramePart part) { port_->write(piece, part); });
}

int SerialCtlLink::maxTextBytes() const
{
    return serialTextBudget;
}

std::chrono::milliseconds SerialCtlLink::sendingTime(qsizetype bytes) const
{
    return std::chrono::milliseconds(bytes * bitsPerByte * 1000 / choice_.baudRate + 1);
}

void SerialCtlLink::readAnswers()
{
    const QByteArray read = port_->readAll();
    if (read.isEmpty())
        return;
    // Every byte is an answer up to a version answer, which quotes the whole
    // read (as the window's line does) and so ends it.
    const QString readText = QStringDecoder("GBK").decode(read);
    QList<Answer> answers;
    for (const char byte : read) {
        answers.append({quint8(byte), serialAnswerText(quint8(byte), readText)});
        if (quint8(byte) == answer::softwareVersion)
            break;
    }
    emit answersArrived(answers);
}

UsbCtlLink::UsbCtlLink(HidBackend* backend, QObject* parent) : CtlLink(parent), backend_(backend)
{
    if (!backend_) {
        ownBackend_ = std::make_unique<HidapiBackend>();
        backend_ = ownBackend_.get();
    }
    UsbLink::Hooks hooks;
    hooks.notice = [this](UsbLink::Notice notice, const QString& detail) {
        switch (notice) {
        case UsbLink::Notice::ConnectionFailed:
        case UsbLink::Notice::OperationFailed:
            failure_ = QStringLiteral("the USB bridge is not there or can't be reached");
            break;
        case UsbLink::Notice::BridgeRefused:
            failure_ = QStringLiteral("the USB bridge refused to open: %1").arg(detail);
            break;
        case UsbLink::Notice::AcknowledgementTimedOut:
            failure_ = QStringLiteral("the USB bridge did not acknowledge a report");
            break;
        case UsbLink::Notice::UnsuitableBridge:
            failure_ = QStringLiteral("the USB bridge's output reports are not 33 bytes long");
            break;
        }
    };
    hooks.handlePendingEvents = [] { QCoreApplication::processEvents(); };
    hooks.answerByte = [this](quint8 byte) {
        std::optional<QString> text = usbAnswer(byte).line;
        if (text)
            text->chop(2); // CR LF
        emit answersArrived({{byte, text}});
    };
    link_ = std::make_unique<UsbLink>(*backend_, usbAckPending_, std::move(hooks));
    poll_.setInterval(1);
    connect(&poll_, &QTimer::timeout, this, [this] { link_->ReadReport(); });
}

UsbCtlLink::~UsbCtlLink() = default;

std::optional<QString> UsbCtlLink::open()
{
    failure_.clear();
    if (!link_->FindTheHid() || !failure_.isEmpty())
        return QStringLiteral("can't open the USB bridge (%1:%2): %3")
            .arg(usb::bridgeVendorId, 4, 16, QLatin1Char('0'))
            .arg(usb::bridgeProductId, 4, 16, QLatin1Char('0'))
            .arg(failure_.isEmpty() ? QStringLiteral("it is not there") : failure_);
    poll_.start();
    return std::nullopt;
}

void UsbCtlLink::send(const QByteArray& frame)
{
    if (!link_->transmit(frame)) {
        poll_.stop();
        emit lost(failure_.isEmpty() ? QStringLiteral("the USB bridge took no frame") : failure_);
    }
}

int UsbCtlLink::maxTextBytes() const
{
    return usbTextBudget;
}

std::chrono::milliseconds UsbCtlLink::sendingTime(qsizetype) const
{
    // The transmission has waited for every acknowledgement before it returns.
    return std::chrono::milliseconds(0);
}

} // namespace ork::ctl
