#include "link/qtserialport.h"

#include "link/linktrace.h"
#include "protocol/commandframe.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QScopedValueRollback>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace ork {

bool parseLineSettings(const QString& text, LineSettings& settings)
{
    const QStringList fields = text.split(QLatin1Char(','));
    if (fields.size() != 4)
        return false;
    bool ok = false;
    const int baud = fields[0].trimmed().toInt(&ok);
    if (!ok || baud <= 0)
        return false;
    LineSettings parsed;
    parsed.baudRate = baud;
    const QString parity = fields[1].trimmed().toUpper();
    if (parity == QLatin1String("N"))
        parsed.parity = QSerialPort::NoParity;
    else if (parity == QLatin1String("E"))
        parsed.parity = QSerialPort::EvenParity;
    else if (parity == QLatin1String("O"))
        parsed.parity = QSerialPort::OddParity;
    else
        return false;
    const int dataBits = fields[2].trimmed().toInt(&ok);
    if (!ok || dataBits < 5 || dataBits > 8)
        return false;
    parsed.dataBits = QSerialPort::DataBits(dataBits);
    const QString stop = fields[3].trimmed();
    if (stop == QLatin1String("1"))
        parsed.stopBits = QSerialPort::OneStop;
    else if (stop == QLatin1String("2"))
        parsed.stopBits = QSerialPort::TwoStop;
    else
        return false;
    settings = parsed;
    return true;
}

QString lineSettingsText(qint32 baudRate)
{
    return QStringLiteral("%1,N,8,1").arg(baudRate);
}

std::chrono::milliseconds lineTime(qint64 bytes, const LineSettings& settings)
{
    const qint64 bitsPerByte = 1 + settings.dataBits +
                               (settings.parity == QSerialPort::NoParity ? 0 : 1) +
                               (settings.stopBits == QSerialPort::TwoStop ? 2 : 1);
    return std::chrono::milliseconds(
        (std::max<qint64>(0, bytes) * bitsPerByte * 1000 + settings.baudRate - 1) /
        settings.baudRate);
}

std::chrono::milliseconds drainTimeLimit(qint64 bytes, const LineSettings& settings)
{
    const qint64 onTheLine = lineTime(bytes, settings).count();
    return std::chrono::milliseconds(onTheLine + onTheLine / 4 + 1000);
}

QtSerialPort::QtSerialPort(QObject* parent) : SerialPort(parent)
{
    connect(&port_, &QSerialPort::readyRead, this, [this] {
        takeArrived();
        if (!held_.isEmpty())
            emit dataReceived();
    });
    connect(&port_, &QSerialPort::errorOccurred, this, &QtSerialPort::handleError);
    connect(&port_, &QSerialPort::bytesWritten, this, [this] {
        if (port_.bytesToWrite() == 0)
            emit allHandedOn();
    });
    setSettings(QStringLiteral("9600,N,8,1"));
}

QtSerialPort::~QtSerialPort() = default;

bool QtSerialPort::setSettings(const QString& text)
{
    LineSettings settings;
    if (!parseLineSettings(text, settings))
        return false;
    // QSerialPort keeps these while closed and applies them at once while open.
    port_.setBaudRate(settings.baudRate);
    port_.setParity(settings.parity);
    port_.setDataBits(settings.dataBits);
    port_.setStopBits(settings.stopBits);
    settings_ = settings;
    return true;
}

void QtSerialPort::setReceiveBufferSize(int bytes)
{
    // A bound of a byte or two would cut the version answer's text.
    heldBound_ = std::max<qsizetype>(bytes, minimumHeldBytes);
}

void QtSerialPort::takeArrived()
{
    // QSerialPort with a bounded buffer stops reading the line, and the far
    // end then blocks; a full receive buffer drops instead, so read
    // everything and keep what fits. Read in place, behind what is held.
    const qint64 available = port_.bytesAvailable();
    if (available <= 0)
        return;
    const qsizetype before = held_.size();
    held_.resize(before + available);
    const qint64 got = std::max<qint64>(0, port_.read(held_.data() + before, available));
    held_.resize(before + got);
    if (got == 0)
        return;
    qCDebug(linkTrace).noquote() << "<-" << got
                                 << "bytes:" << hexByteText(QByteArrayView(held_).sliced(before));
    if (!heldBounded_)
        return;
    const qsizetype room = std::max<qsizetype>(0, heldBound_ - before);
    if (got <= room)
        return;
    held_.truncate(before + room);
    qCDebug(linkTrace) << "held bytes full at" << heldBound_ << "bytes:" << got - room << "dropped";
    if (!overflowReported_) {
        overflowReported_ = true;
        emit receiveOverflow(heldBound_);
    }
}

bool QtSerialPort::open()
{
    if (port_.isOpen())
        return true;
    systemLocation_ = device_;
    // No device holds the chosen number now: nothing to open.
    if (device_.isEmpty()) {
        qCDebug(linkTrace) << "open: no device holds the chosen number";
        port_.setPortName(QString());
        return false;
    }
    port_.setPortName(systemLocation_);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    held_.clear();
    overflowReported_ = false;
    const bool opened = port_.open(QIODevice::ReadWrite);
    if (opened)
        qCDebug(linkTrace) << "opened" << systemLocation_ << "at" << port_.baudRate() << "baud";
    else
        qCDebug(linkTrace) << "open" << systemLocation_ << "failed:" << port_.errorString();
    return opened;
}

PortOpenFailure QtSerialPort::openFailure() const
{
    return diagnosePortOpenFailure(systemLocation_, port_.error(), port_.errorString());
}

QList<UnsentFrame> QtSerialPort::close()
{
    if (!port_.isOpen() || draining_)
        return {};
    {
        const QScopedValueRollback guard(draining_, true);
        drainAbandoned_ = false;
        waitForOutput(drainTimeLimit(port_.bytesToWrite() + driverOutputQueue(), settings_));
    }
    return dropTheRestAndClose();
}

QList<UnsentFrame> QtSerialPort::dropTheRestAndClose()
{
    if (!port_.isOpen())
        return {};
    const QList<UnsentFrame> unsent = unsentNow();
    // What the driver still holds goes too: closing would otherwise wait for
    // it, and a reopened line would carry the rest of a cut frame.
    if (driverOutputQueue() > 0)
        port_.clear(QSerialPort::Output);
    port_.close();
    outgoing_.clear();
    qCDebug(linkTrace) << "closed" << systemLocation_ << "with" << unsent.size()
                       << "frames not sent whole";
    return unsent;
}

QList<UnsentFrame> QtSerialPort::unsentNow()
{
    // Counted from what QSerialPort still holds: its bytesWritten may come
    // a write late.
    const qint64 heldByDriver = driverOutputQueue();
    outgoing_.stillHeld(port_.bytesToWrite(), heldByDriver);
    return outgoing_.unsent(heldByDriver);
}

qint64 QtSerialPort::bytesLeft() const
{
    return port_.isOpen() ? port_.bytesToWrite() + driverOutputQueue() : 0;
}

QList<UnsentFrame> QtSerialPort::closeWithoutEvents()
{
    if (!port_.isOpen() || draining_)
        return {};
    const QDeadlineTimer deadline(drainTimeLimit(bytesLeft(), settings_));
    QDeadlineTimer stalled(drainStallLimit);
    qint64 left = bytesLeft();
    while (port_.isOpen() && !outputDrained() && !deadline.hasExpired() && !stalled.hasExpired()) {
        if (port_.bytesToWrite() > 0)
            port_.waitForBytesWritten(50);
        else
            QThread::msleep(10);
        const qint64 now = bytesLeft();
        if (now < left)
            stalled.setRemainingTime(drainStallLimit);
        left = now;
    }
    return dropTheRestAndClose();
}

qint64 QtSerialPort::driverOutputQueue() const
{
    int queued = 0;
    if (!port_.isOpen() || ::ioctl(int(port_.handle()), TIOCOUTQ, &queued) != 0)
        return 0;
    return queued;
}

bool QtSerialPort::outputDrained() const
{
    return !port_.isOpen() || (port_.bytesToWrite() == 0 && driverOutputQueue() == 0);
}

void QtSerialPort::waitForOutput(std::chrono::milliseconds limit)
{
    if (outputDrained())
        return;
    // The window keeps painting while the bytes leave; the driver's queue
    // has no signal, so it is looked at on a short tick as well.
    QEventLoop loop;
    const QDeadlineTimer deadline(limit);
    QDeadlineTimer stalled(drainStallLimit);
    qint64 left = bytesLeft();
    const auto check = [&] {
        const qint64 now = bytesLeft();
        if (now < left)
            stalled.setRemainingTime(drainStallLimit);
        left = now;
        if (outputDrained() || drainAbandoned_ || deadline.hasExpired() || stalled.hasExpired())
            loop.quit();
    };
    QTimer tick;
    connect(&tick, &QTimer::timeout, &loop, check);
    connect(&port_, &QSerialPort::bytesWritten, &loop, check);
    QTimer progress;
    const auto report = [&] {
        emit drainProgress(left, std::min(deadline.remainingTime(), stalled.remainingTime()));
    };
    connect(&progress, &QTimer::timeout, &loop, report);
    tick.start(std::chrono::milliseconds(10));
    progress.start(std::chrono::milliseconds(250));
    report();
    loop.exec();
}

bool QtSerialPort::isOpen() const
{
    return port_.isOpen();
}

bool QtSerialPort::write(QByteArrayView bytes, FramePart part)
{
    // Nothing joins the queue of a port being closed.
    if (!port_.isOpen() || draining_)
        return false;
    // QSerialPort only buffers; the driver would get the bytes from the
    // event loop, after the window has painted the echo, and a write
    // notifier's turn later. While nothing waits in QSerialPort the bytes go
    // to the driver here, in one system call; what it has no room for waits
    // in QSerialPort, which writes it once there is room.
    qint64 handed = 0;
    bool failed = false;
    const bool queueWasEmpty = port_.bytesToWrite() == 0;
    if (queueWasEmpty) {
        const ssize_t taken = ::write(int(port_.handle()), bytes.data(), size_t(bytes.size()));
        if (taken > 0)
            handed = taken;
        else if (taken < 0 && errno != EAGAIN && errno != EINTR)
            failed = true;
    }
    qint64 written = handed;
    if (handed < bytes.size()) {
        const QByteArrayView rest = bytes.sliced(handed);
        written += std::max<qint64>(0, port_.write(rest.data(), rest.size()));
    }
    qCDebug(linkTrace).noquote() << QStringLiteral("-> %1 bytes: %2%3")
                                        .arg(bytes.size())
                                        .arg(hexByteText(bytes),
                                             written == bytes.size()
                                                 ? QString()
                                                 : QStringLiteral(" (%1 taken)").arg(written));
    // On record before the flush: a line that fails there is closed at once,
    // and its report names this frame.
    outgoing_.queued(bytes.first(std::clamp<qint64>(written, 0, bytes.size())), part);
    if (failed) {
        // QSerialPort meets the same failure and reports it in its words.
        port_.flush();
    } else if (!queueWasEmpty) {
        // Behind a backlog: as much as the driver takes goes now. Only when
        // it has room: Qt takes a write that finds none for a write error.
        pollfd driver{int(port_.handle()), POLLOUT, 0};
        if (::poll(&driver, 1, 0) == 1 && (driver.revents & POLLOUT))
            port_.flush();
    }
    // The record forgets the frames past the driver now and then, not on
    // every write: asking the driver what it holds is a system call.
    if (port_.isOpen() && ++writesUnsettled_ >= writesBetweenSettling) {
        writesUnsettled_ = 0;
        outgoing_.stillHeld(port_.bytesToWrite(), driverOutputQueue());
    }
    return written == bytes.size();
}

void QtSerialPort::discardReceived()
{
    if (port_.isOpen())
        port_.clear(QSerialPort::Input);
    port_.readAll();
    held_.clear();
}

QByteArray QtSerialPort::readAll()
{
    takeArrived();
    overflowReported_ = false;
    return std::exchange(held_, QByteArray());
}

void QtSerialPort::handleError(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
    case QSerialPort::ResourceError:
        // A hung-up line keeps raising errors at full speed while open: close
        // here and now, so not one more is delivered.
        if (port_.isOpen()) {
            const QString reason = port_.errorString();
            qCDebug(linkTrace) << "lost" << systemLocation_ << ":" << reason;
            const QList<UnsentFrame> unsent = unsentNow();
            port_.close();
            outgoing_.clear();
            emit connectionLost(reason, unsent);
        }
        break;
    default:
        break;
    }
}

} // namespace ork
