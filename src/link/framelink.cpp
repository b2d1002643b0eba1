#include "link/framelink.h"

#include "link/hidapibackend.h"
#include "link/portnumbering.h"
#include "link/portnumberstore.h"
#include "link/qtserialport.h"
#include "link/serialpieces.h"
#include "link/usblink.h"
#include "protocol/chipanswers.h"
#include "protocol/commandframe.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>

#include <unistd.h>

namespace ork {

SerialFrameLink::SerialFrameLink(const SerialLine& line, QObject* parent)
    : FrameLink(parent), line_(line), port_(new QtSerialPort(this))
{
    connect(port_, &SerialPort::dataReceived, this, &SerialFrameLink::readAnswers);
    connect(port_, &SerialPort::connectionLost, this, [this](const QString& reason) {
        const QPointer<SerialFrameLink> self(this);
        emit lost(whatFailed(reason));
        // What was still to leave has gone with the line.
        if (self)
            checkWritten();
    });
    connect(port_, &QtSerialPort::allHandedOn, this, &SerialFrameLink::checkWritten);
}

SerialFrameLink::~SerialFrameLink() = default;

namespace {

// A device path as a message shows it: a control character (a line break in
// a name) written as \xNN, so the message stays one line.
QString shownPath(const QString& path)
{
    QString shown;
    for (const QChar c : path) {
        const char16_t code = c.unicode();
        if (code < 0x20 || code == 0x7F || (code >= 0x80 && code < 0xA0))
            shown += QStringLiteral("\\x") +
                     QString::number(code, 16).toUpper().rightJustified(2, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

} // namespace

QString SerialFrameLink::name() const
{
    if (!line_.device.isEmpty())
        return shownPath(line_.device);
    const QString port = portEntryName(line_.portNumber);
    return device_.isEmpty() ? port : QStringLiteral("%1 (%2)").arg(port, shownPath(device_));
}

std::optional<QString> SerialFrameLink::open()
{
    QString device = line_.device;
    if (device.isEmpty()) {
        const ResolvedPort resolved = resolveSystemPort(line_.portNumber);
        if (resolved.source != ResolvedPort::Source::Nothing)
            device = resolved.device;
    }
    port_->setDevice(device);
    port_->setSettings(lineSettingsText(line_.baudRate));
    const bool opened = port_->open();
    // Qt keeps a node under /dev by its short name ("ttyUSB0").
    device_ = port_->deviceTried();
    if (!device_.isEmpty() && !device_.startsWith(QLatin1Char('/')) &&
        !device_.startsWith(QLatin1String("./")))
        device_.prepend(QLatin1String("/dev/"));
    if (opened) {
        // Answers waiting from an earlier run (a 4F, the power-up 4A) are not this run's.
        port_->discardReceived();
        return std::nullopt;
    }
    if (device_.isEmpty()) {
        const ResolvedPort resolved = resolveSystemPort(line_.portNumber);
        if (!resolved.reservedFor.isEmpty())
            return QStringLiteral("%1 is kept for %2, which is not plugged in (ork7350ctl ports "
                                  "lists the numbers)")
                .arg(name(), resolved.reservedFor);
        return QStringLiteral("no serial device holds %1, nor is %2 set (ork7350ctl ports lists "
                              "the numbers)")
            .arg(name(), portEnvironmentVariable(line_.portNumber));
    }
    const QByteArray node = QFile::encodeName(device_);
    switch (port_->openErrorKind()) {
    case QSerialPort::DeviceNotFoundError:
        return QStringLiteral("%1 is not there").arg(name());
    case QSerialPort::PermissionError:
    case QSerialPort::OpenError:
        // Qt says "permission" for a port another program has locked too.
        if (::access(node.constData(), R_OK | W_OK) == 0)
            return QStringLiteral("%1 is in use by another program").arg(name());
        return QStringLiteral("%1 may not be opened by you (join the group that owns it, "
                              "usually dialout)")
            .arg(name());
    default:
        return QStringLiteral("%1 can't be opened: %2").arg(name(), port_->openError());
    }
}

QString SerialFrameLink::whatFailed(const QString& systemReason) const
{
    if (!QFile::exists(device_))
        return QStringLiteral("%1 was unplugged").arg(name());
    return QStringLiteral("%1 stopped working or its far end hung up (%2)")
        .arg(name(), systemReason);
}

void SerialFrameLink::send(const QByteArray& frame)
{
    // Long text frames go out in the window's two writes, as one frame.
    writeInSerialPieces(
        frame, [this](const QByteArray& piece, FramePart part) { port_->write(piece, part); });
    // Said at once when the driver took the whole frame, as the USB link
    // does; otherwise once the port has handed on what it held.
    writing_ = true;
    checkWritten();
}

void SerialFrameLink::checkWritten()
{
    if (!writing_ || (port_->isOpen() && port_->bytesToWrite() > 0))
        return;
    writing_ = false;
    emit frameWritten();
}

void SerialFrameLink::close()
{
    port_->close();
    checkWritten();
}

int SerialFrameLink::maxTextBytes() const
{
    return serialTextBudget;
}

std::chrono::milliseconds SerialFrameLink::sendingTime(qsizetype bytes) const
{
    LineSettings settings;
    settings.baudRate = line_.baudRate;
    return lineTime(bytes, settings);
}

void SerialFrameLink::readAnswers()
{
    const QByteArray read = port_->readAll();
    if (!read.isEmpty())
        emit answersArrived(serialAnswers(read));
}

UsbFrameLink::UsbFrameLink(HidBackend* backend, QObject* parent)
    : FrameLink(parent), backend_(backend)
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
    hooks.awaitEvents = awaitEventsAtMost;
    hooks.answerByte = [this](quint8 byte) {
        std::optional<QString> text = usbAnswer(byte).line;
        if (text)
            text->chop(2); // CR LF
        emit answersArrived({{QByteArray(1, char(byte)), text, answerMeaning(byte)}});
    };
    // The link reads the bridge's reports as they come.
    link_ = std::make_unique<UsbLink>(*backend_, std::move(hooks));
}

UsbFrameLink::~UsbFrameLink() = default;

QString UsbFrameLink::name() const
{
    return QStringLiteral("the USB bridge");
}

void UsbFrameLink::close()
{
    link_->close();
}

std::optional<QString> UsbFrameLink::open()
{
    failure_.clear();
    if (!link_->FindTheHid() || !failure_.isEmpty())
        return QStringLiteral("can't open the USB bridge (%1:%2): %3")
            .arg(usb::bridgeVendorId, 4, 16, QLatin1Char('0'))
            .arg(usb::bridgeProductId, 4, 16, QLatin1Char('0'))
            .arg(failure_.isEmpty() ? QStringLiteral("it is not there") : failure_);
    return std::nullopt;
}

void UsbFrameLink::send(const QByteArray& frame)
{
    if (!link_->transmit(frame)) {
        emit lost(failure_.isEmpty() ? QStringLiteral("the USB bridge took no frame") : failure_);
        return;
    }
    emit frameWritten();
}

int UsbFrameLink::maxTextBytes() const
{
    return usbTextBudget;
}

std::chrono::milliseconds UsbFrameLink::sendingTime(qsizetype) const
{
    // The transmission has waited for every acknowledgement before it returns.
    return std::chrono::milliseconds(0);
}

} // namespace ork
