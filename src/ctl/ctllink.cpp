/*
 * Carries command frames to the chip over a serial port or the USB bridge and hands back its
 * answers through the same signals, so a caller need not know which link it has. The serial side
 * returns from send() at once, hears bytes by signal and polls a 1 ms timer to learn when its
 * output has drained. The USB side does the whole transmission inside send() and polls input
 * reports on a 1 ms timer that open() starts. A link has to be opened before it sends, and a
 * failure is worded here as one line, returned by open() or carried by lost().
 */
#include "ctl/ctllink.h"

#include "link/hidapibackend.h"
#include "link/portdirectory.h"
#include "link/portnumbering.h"
#include "link/qtserialport.h"
#include "link/serialpieces.h"
#include "link/usblink.h"
#include "protocol/chipanswers.h"
#include "protocol/commandframe.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringDecoder>

#include <unistd.h>

namespace ork::ctl {

namespace {

// Start, eight data bits, stop.
constexpr int bitsPerByte = 10;

} // namespace

// Walks the read byte by byte: a listed byte becomes an answer of its own, while neighbouring
// unlisted bytes share one answer without text. A read of listed, unlisted, unlisted, listed thus
// gives three answers, the middle one holding two bytes, and the order on the line is kept. An
// empty read gives an empty list.
QList<Answer> serialAnswers(const QByteArray& read)
{
    // Every byte is an answer up to a version answer, which quotes the whole
    // read (as the window's line does) and so ends it.
    const QString readText = QStringDecoder("GBK").decode(read);
    QList<Answer> answers;
    for (const char byte : read) {
        std::optional<QString> text = serialAnswerText(quint8(byte), readText);
        if (!text) {
            if (!answers.isEmpty() && !answers.last().text)
                answers.last().bytes += byte;
            else
                answers.append({QByteArray(1, byte), std::nullopt, AnswerMeaning::Other});
            continue;
        }
        // AA to AC are the bridge's receipts; on a serial line they are noise.
        const AnswerMeaning meaning = quint8(byte) == answer::received ? AnswerMeaning::Received
                                      : answerMeaning(quint8(byte)) == AnswerMeaning::Received
                                          ? AnswerMeaning::Other
                                          : answerMeaning(quint8(byte));
        answers.append({QByteArray(1, byte), std::move(text), meaning});
        if (quint8(byte) == answer::softwareVersion)
            break;
    }
    return answers;
}

SerialCtlLink::SerialCtlLink(const LinkChoice& choice, QObject* parent)
    : CtlLink(parent), choice_(choice), port_(new QtSerialPort(this))
{
    connect(port_, &SerialPort::dataReceived, this, &SerialCtlLink::readAnswers);
    // The port's reason goes through whatFailed(), which words it by looking at the device node at
    // that moment.
    connect(port_, &SerialPort::connectionLost, this,
            [this](const QString& reason) { emit lost(whatFailed(reason)); });
    written_.setInterval(1);
    connect(&written_, &QTimer::timeout, this, &SerialCtlLink::checkWritten);
}

SerialCtlLink::~SerialCtlLink() = default;

// A device given by the user is shown as typed. A COM number is shown alone until open() has found
// a device for it, then with that device in brackets.
QString SerialCtlLink::name() const
{
    if (!choice_.device.isEmpty())
        return choice_.device;
    const QString port = portEntryName(choice_.portNumber);
    return device_.isEmpty() ? port : QStringLiteral("%1 (%2)").arg(port, device_);
}

std::optional<QString> SerialCtlLink::open()
{
    port_->setPortNumber(choice_.portNumber);
    port_->setDeviceName(choice_.device);
    // No parity, eight data bits and one stop bit: with the start bit these make the ten bits per
    // byte that sendingTime() counts with.
    port_->setSettings(QStringLiteral("%1,N,8,1").arg(choice_.baudRate));
    const bool opened = port_->open();
    // Qt keeps a node under /dev by its short name ("ttyUSB0").
    device_ = port_->deviceTried();
    // Only a bare name gets the prefix: "ttyUSB0" becomes "/dev/ttyUSB0", while "/dev/ttyS0" and
    // "./tty" stay as they are. access() below and the existence test in whatFailed() need a path
    // that works from the current directory.
    if (!device_.isEmpty() && !device_.startsWith(QLatin1Char('/')) &&
        !device_.startsWith(QLatin1String("./")))
        device_.prepend(QLatin1String("/dev/"));
    if (opened) {
        // Answers waiting from an earlier run (a 4F, the power-up 4A) are not this run's.
        port_->discardReceived();
        return std::nullopt;
    }
    // No device was even tried, so there is no system error to report: either the number is
    // reserved for a device that is absent, or nothing is mapped to it.
    if (device_.isEmpty()) {
        const ResolvedPort resolved = resolveSystemPort(choice_.portNumber);
        if (!resolved.reservedFor.isEmpty())
            return QStringLiteral("%1 is kept for %2, which is not plugged in (ork7350ctl ports "
                                  "lists the numbers)")
                .arg(name(), resolved.reservedFor);
        return QStringLiteral("no serial device holds %1, nor is %2 set (ork7350ctl ports lists "
                              "the numbers)")
            .arg(name(), portEnvironmentVariable(choice_.portNumber));
    }
    const QByteArray node = QFile::encodeName(device_);
    // Permission and open errors share one test: if this user may read and write the node, rights
    // can't be the reason, and the port is reported as in use.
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

// The node under /dev goes away with the device, so its absence tells an unplugged adapter from a
// port that failed while still present.
QString SerialCtlLink::whatFailed(const QString& systemReason) const
{
    if (!QFile::exists(device_))
        return QStringLiteral("%1 was unplugged").arg(name());
    return QStringLiteral("%1 stopped working or its far end hung up (%2)")
        .arg(name(), systemReason);
}

// Returns before the bytes are out; frameWritten() follows from checkWritten() once the port holds
// none. A second send() before that restarts the same timer, so both frames then share one signal.
void SerialCtlLink::send(const QByteArray& frame)
{
    // Long text frames go out in the window's two writes, as one frame.
    writeInSerialPieces(
        frame, [this](const QByteArray& piece, FramePart part) { port_->write(piece, part); });
    written_.start();
}

// A port that is no longer open counts as drained, so whoever waits for frameWritten() is not left
// waiting. The timer stops before the signal because a slot may call send() and start it again;
// stopping afterwards would cancel that new wait.
void SerialCtlLink::checkWritten()
{
    if (port_->isOpen() && port_->bytesToWrite() > 0)
        return;
    written_.stop();
    emit frameWritten();
}

void SerialCtlLink::close()
{
    port_->close();
    // With the port closed first, checkWritten() no longer looks at the bytes left and reports the
    // pending frame at once.
    if (written_.isActive())
        checkWritten();
}

int SerialCtlLink::maxTextBytes() const
{
    return serialTextBudget;
}

// The division drops fractions, so 1 ms is added to keep the estimate from falling short: 100
// bytes at 9600 baud are 1000 bits, 104 ms after truncation, and give 105 ms. The baud rate must
// not be zero.
std::chrono::milliseconds SerialCtlLink::sendingTime(qsizetype bytes) const
{
    return std::chrono::milliseconds(bytes * bitsPerByte * 1000 / choice_.baudRate + 1);
}

void SerialCtlLink::readAnswers()
{
    const QByteArray read = port_->readAll();
    if (!read.isEmpty())
        emit answersArrived(serialAnswers(read));
}

UsbCtlLink::UsbCtlLink(HidBackend* backend, QObject* parent) : CtlLink(parent), backend_(backend)
{
    // ownBackend_ is filled only when the caller passed none; backend_ is the pointer used in both
    // cases.
    if (!backend_) {
        ownBackend_ = std::make_unique<HidapiBackend>();
        backend_ = ownBackend_.get();
    }
    UsbLink::Hooks hooks;
    // Notices only store a sentence. open() and send() pick it up when their own call fails, so
    // one failure leads to one message.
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
    // Keeps timers and signals running while the link waits inside transmit(). Answers can
    // therefore reach a listener before send() has returned, and listeners must have their state
    // ready before they call it.
    hooks.handlePendingEvents = [] { QCoreApplication::processEvents(); };
    hooks.answerByte = [this](quint8 byte) {
        std::optional<QString> text = usbAnswer(byte).line;
        if (text)
            text->chop(2); // CR LF
        // Each byte is passed on as it comes, in a list of one; bytes are not gathered as on the
        // serial line.
        emit answersArrived({{QByteArray(1, char(byte)), text, answerMeaning(byte)}});
    };
    link_ = std::make_unique<UsbLink>(*backend_, usbAckPending_, std::move(hooks));
    poll_.setInterval(1);
    connect(&poll_, &QTimer::timeout, this, [this] { link_->ReadReport(); });
}

UsbCtlLink::~UsbCtlLink() = default;

QString UsbCtlLink::name() const
{
    return QStringLiteral("the USB bridge");
}

void UsbCtlLink::close()
{
    poll_.stop();
}

std::optional<QString> UsbCtlLink::open()
{
    failure_.clear();
    // A found bridge is not enough: a notice stored during the call also counts as failure, which
    // is why failure_ is cleared first. The two ids are printed as four hex digits with leading
    // zeros, so 0x12 reads 0012.
    if (!link_->FindTheHid() || !failure_.isEmpty())
        return QStringLiteral("can't open the USB bridge (%1:%2): %3")
            .arg(usb::bridgeVendorId, 4, 16, QLatin1Char('0'))
            .arg(usb::bridgeProductId, 4, 16, QLatin1Char('0'))
            .arg(failure_.isEmpty() ? QStringLiteral("it is not there") : failure_);
    poll_.start();
    return std::nullopt;
}

// Either frameWritten() or lost() is emitted before this returns. On failure the polling stops
// first, so no report is read on a link already given up.
void UsbCtlLink::send(const QByteArray& frame)
{
    if (!link_->transmit(frame)) {
        poll_.stop();
        emit lost(failure_.isEmpty() ? QStringLiteral("the USB bridge took no frame") : failure_);
        return;
    }
    emit frameWritten();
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
