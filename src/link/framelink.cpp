/*
 * Carries command frames to a chip over a serial line or a USB bridge behind one FrameLink
 * interface, and hands what comes back to listeners as signals. On the serial side a frame goes to
 * the port, whole or in pieces, and frameWritten follows once the port holds nothing more;
 * incoming bytes may wait briefly so that they are read together. On the USB side the transmission
 * runs to its end inside send(), and the hooks given to the USB link turn its notices into the
 * failure text that open() and send() report. Both open() calls return nothing on success and a
 * ready message otherwise.
 */
#include "link/framelink.h"

#include "link/hidapibackend.h"
#include "link/portnumbering.h"
#include "link/qtserialport.h"
#include "link/serialpieces.h"
#include "link/usblink.h"
#include "protocol/chipanswers.h"
#include "protocol/commandframe.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaMethod>
#include <QPointer>

#include <unistd.h>

namespace ork {

// A listener of lost() may delete this link, so the handler holds a QPointer and touches the
// object afterwards only if it still exists.
SerialFrameLink::SerialFrameLink(const SerialLine& line, QObject* parent)
    : FrameLink(parent), line_(line), target_(line.device), port_(new QtSerialPort(this))
{
    setSettings(lineSettingsText(line_.baudRate));
    connect(port_, &SerialPort::dataReceived, this, &SerialFrameLink::answerBytesCame);
    connect(port_, &SerialPort::connectionLost, this, [this](const QString& reason) {
        const QPointer<SerialFrameLink> self(this);
        emit lost(whatFailed(reason));
        // What was still to leave has gone with the line.
        if (self)
            checkWritten();
    });
    connect(port_, &QtSerialPort::allHandedOn, this, &SerialFrameLink::checkWritten);
    answerWait_.setSingleShot(true);
    answerWait_.setTimerType(Qt::PreciseTimer);
    connect(&answerWait_, &QTimer::timeout, this, [this] {
        // Turned off meanwhile: what came stays unread, as it does for an arrival.
        if (readingAnswers_ && port_->isOpen())
            readAnswers();
    });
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
        // Covers the C0 controls, DEL and the C1 controls. A line feed has code 0x0A: it becomes
        // "a", then "A", then "0A", and is shown as \x0A. The padding keeps two digits for codes
        // below 0x10.
        if (code < 0x20 || code == 0x7F || (code >= 0x80 && code < 0xA0))
            shown += QStringLiteral("\\x") +
                     QString::number(code, 16).toUpper().rightJustified(2, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

} // namespace

void SerialFrameLink::setDevice(int portNumber, const QString& device)
{
    // A device named when the link was made wins over one found later for a port number.
    if (!line_.device.isEmpty())
        return;
    line_.portNumber = portNumber;
    // Only remembered here: open() hands it to the port, so a port already open is not moved.
    target_ = device;
}

bool SerialFrameLink::setSettings(const QString& settings)
{
    LineSettings parsed;
    // settings_ changes only when both the parser and the port accept the text, so sendingTime()
    // keeps reckoning with what the port was given.
    if (!parseLineSettings(settings, parsed) || !port_->setSettings(settings))
        return false;
    settings_ = parsed;
    return true;
}

void SerialFrameLink::setAnswerWait(std::chrono::milliseconds wait)
{
    answerWait_.setInterval(wait);
}

void SerialFrameLink::setReadingAnswers(bool reading)
{
    readingAnswers_ = reading;
}

SerialPort& SerialFrameLink::port()
{
    return *port_;
}

QString SerialFrameLink::name() const
{
    if (!line_.device.isEmpty())
        return shownPath(line_.device);
    const QString port = portEntryName(line_.portNumber);
    // device_ is filled by open(), so before the first attempt only the port's entry name is
    // shown.
    return device_.isEmpty() ? port : QStringLiteral("%1 (%2)").arg(port, shownPath(device_));
}

bool SerialFrameLink::isOpen() const
{
    return port_->isOpen();
}

std::optional<QString> SerialFrameLink::open()
{
    port_->setDevice(target_);
    const bool opened = port_->open();
    // Qt keeps a node under /dev by its short name ("ttyUSB0").
    device_ = port_->deviceTried();
    // "ttyUSB0" becomes "/dev/ttyUSB0", while a path starting with "/" or "./" stays as it is. The
    // access check below and the existence check in whatFailed() need a path that leads to the
    // node.
    if (!device_.isEmpty() && !device_.startsWith(QLatin1Char('/')) &&
        !device_.startsWith(QLatin1String("./")))
        device_.prepend(QLatin1String("/dev/"));
    if (opened) {
        if (dropEarlierAnswers_)
            port_->discardReceived();
        return std::nullopt;
    }
    if (device_.isEmpty())
        return QStringLiteral("no serial device holds %1").arg(name());
    const QByteArray node = QFile::encodeName(device_);
    // A refused open is told apart by asking the system: if this user may read and write the node,
    // permission was not the obstacle and another program holds the port.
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
    // A vanished device node is taken as unplugging; while the node is still there, the system's
    // own reason is passed on.
    if (!QFile::exists(device_))
        return QStringLiteral("%1 was unplugged").arg(name());
    return QStringLiteral("%1 stopped working or its far end hung up (%2)")
        .arg(name(), systemReason);
}

void SerialFrameLink::send(const QByteArray& frame, FrameWrites writes)
{
    if (writes == FrameWrites::One)
        port_->write(frame);
    else
        writeInSerialPieces(
            frame, [this](const QByteArray& piece, FramePart part) { port_->write(piece, part); });
    // Said at once when the driver took the whole frame, as the USB link
    // does; otherwise once the port has handed on what it held.
    writing_ = true;
    checkWritten();
}

void SerialFrameLink::checkWritten()
{
    // Does nothing unless a frame is pending. A closed port counts as finished whatever it still
    // held, since nothing more will leave through it.
    if (!writing_ || (port_->isOpen() && port_->bytesToWrite() > 0))
        return;
    // Cleared before the signal: a listener may call send() from it, which sets the flag again for
    // the next frame.
    writing_ = false;
    emit frameWritten();
}

void SerialFrameLink::close()
{
    closeTellingUnsent();
}

QList<UnsentFrame> SerialFrameLink::closeTellingUnsent()
{
    const QList<UnsentFrame> unsent = port_->close();
    closed();
    return unsent;
}

QList<UnsentFrame> SerialFrameLink::closeWithoutEvents()
{
    const QList<UnsentFrame> unsent = port_->closeWithoutEvents();
    closed();
    return unsent;
}

// Runs after the port has closed. Called earlier, checkWritten() could still find bytes held and
// leave the frame pending; now a sender waiting for frameWritten gets it even for a frame that was
// cut short.
void SerialFrameLink::closed()
{
    // A wait begun on the closed line has nothing left to read.
    answerWait_.stop();
    checkWritten();
}

int SerialFrameLink::maxTextBytes() const
{
    return serialTextBudget;
}

std::chrono::milliseconds SerialFrameLink::sendingTime(qsizetype bytes) const
{
    return lineTime(bytes, settings_);
}

void SerialFrameLink::answerBytesCame()
{
    if (!readingAnswers_)
        return;
    // With no wait set, bytes are passed on as they arrive, in whatever portions the port
    // delivers.
    if (answerWait_.interval() <= 0) {
        readAnswers();
        return;
    }
    // Bytes that come while the wait runs are read with the ones that began it.
    if (!answerWait_.isActive())
        answerWait_.start();
}

void SerialFrameLink::readAnswers()
{
    const QByteArray read = port_->readAll();
    if (read.isEmpty())
        return;
    emit bytesRead(read);
    // Bytes are decoded only when someone listens for answers; bytesRead goes out either way.
    if (isSignalConnected(QMetaMethod::fromSignal(&FrameLink::answersArrived)))
        emit answersArrived(serialAnswers(read));
}

UsbFrameLink::UsbFrameLink(HidBackend* backend, QObject* parent)
    : FrameLink(parent), backend_(backend)
{
    // A backend passed in stays the caller's and is used through a plain pointer; without one, the
    // link makes its own and keeps it.
    if (!backend_) {
        ownBackend_ = std::make_unique<HidapiBackend>();
        backend_ = ownBackend_.get();
    }
    UsbLink::Hooks hooks;
    // Called by the USB link while it works. The text kept in failure_ lets open() and send() say
    // why a call failed, as those calls themselves give only true or false.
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
        emit this->notice(notice, detail);
    };
    hooks.awaitEvents = awaitEventsAtMost;
    // Each byte from the bridge is a complete answer and goes out as a list of one. A byte with no
    // text line keeps an empty optional.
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
    // Cleared first, because text left from an earlier failure would make this attempt fail too: a
    // notice during the search counts as failure even when the bridge was found. The ids are
    // padded to four hex digits, so 0x1A would read 001a.
    failure_.clear();
    if (!link_->FindTheHid() || !failure_.isEmpty())
        return QStringLiteral("can't open the USB bridge (%1:%2): %3")
            .arg(usb::bridgeVendorId, 4, 16, QLatin1Char('0'))
            .arg(usb::bridgeProductId, 4, 16, QLatin1Char('0'))
            .arg(failure_.isEmpty() ? QStringLiteral("it is not there") : failure_);
    return std::nullopt;
}

void UsbFrameLink::send(const QByteArray& frame, FrameWrites)
{
    // Either lost or frameWritten is emitted before send() returns, not both. The choice between
    // one write and several has no effect here.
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
