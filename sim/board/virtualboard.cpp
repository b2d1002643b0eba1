/*
 * Runs the chip model over a file descriptor inside the Qt event loop. Incoming bytes go from
 * readLine() to the chip, and its answers pass through send() into outbox_, which writeOutbox()
 * empties as far as the line allows. A single-shot timer covers the chip's own deadlines and is
 * set again after each step that may have moved them. A failed read or write ends in lose(), which
 * stops both notifiers and the timer.
 */
#include "board/virtualboard.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace ork::sim {

namespace {

constexpr qsizetype readChunk = 64 * 1024;
// Reads per wake-up, so a flood can't keep the event loop to itself.
constexpr int readsPerWakeUp = 16;

} // namespace

VirtualBoard::VirtualBoard(int descriptor, ChipObserver* observer, QObject* parent)
    : QObject(parent), descriptor_(descriptor), chip_(observer),
      readNotifier_(descriptor, QSocketNotifier::Read),
      writeNotifier_(descriptor, QSocketNotifier::Write)
{
    ::fcntl(descriptor_, F_SETFL, ::fcntl(descriptor_, F_GETFL) | O_NONBLOCK);
    clock_.start();
    // A writable descriptor would wake the event loop again and again, so this notifier is on only
    // while outbox_ holds bytes the line refused.
    writeNotifier_.setEnabled(false);
    deadline_.setSingleShot(true);
    deadline_.setTimerType(Qt::PreciseTimer);
    connect(&readNotifier_, &QSocketNotifier::activated, this, &VirtualBoard::readLine);
    connect(&writeNotifier_, &QSocketNotifier::activated, this, &VirtualBoard::writeOutbox);
    connect(&deadline_, &QTimer::timeout, this, &VirtualBoard::timeUp);
}

VirtualBoard::~VirtualBoard() = default;

void VirtualBoard::powerUp()
{
    send(chip_.powerUp(now()));
    armTimer();
}

void VirtualBoard::readLine()
{
    if (lost_)
        return;
    QByteArray buffer(readChunk, Qt::Uninitialized);
    // At most 16 reads of 64 KiB, so 1 MiB per wake-up; the notifier fires again for whatever is
    // left.
    for (int i = 0; i < readsPerWakeUp; ++i) {
        const ssize_t n = ::read(descriptor_, buffer.data(), size_t(buffer.size()));
        if (n > 0) {
            received_ += n;
            emit bytesArrived(QByteArray(buffer.constData(), n));
            send(chip_.receive(QByteArrayView(buffer.constData(), n), now()));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        lose(n == 0 ? QStringLiteral("end of file") : QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    armTimer();
}

void VirtualBoard::send(const QByteArray& answers)
{
    if (answers.isEmpty() || lost_)
        return;
    outbox_ += answers;
    // An enabled notifier means older bytes are still waiting; the new ones are queued behind them
    // and go out when it fires.
    if (!writeNotifier_.isEnabled())
        writeOutbox();
}

void VirtualBoard::writeOutbox()
{
    while (!outbox_.isEmpty()) {
        const ssize_t n = ::write(descriptor_, outbox_.constData(), size_t(outbox_.size()));
        if (n > 0) {
            sent_ += n;
            outbox_.remove(0, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            writeNotifier_.setEnabled(true);
            return;
        }
        lose(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    writeNotifier_.setEnabled(false);
}

void VirtualBoard::timeUp()
{
    send(chip_.advanceTo(now()));
    armTimer();
}

void VirtualBoard::armTimer()
{
    const std::optional<SimTime> next = chip_.nextDeadline();
    // send() may have lost the line just before this call, and then the timer must stay off.
    if (!next || lost_) {
        deadline_.stop();
        return;
    }
    // A deadline that passed in the meantime gives 0, which fires on the next turn of the event
    // loop.
    deadline_.start(std::max(SimTime(0), *next - now()));
}

void VirtualBoard::lose(const QString& reason)
{
    // Set before the signal goes out, so a slot that calls back into the board finds it already
    // stopped.
    lost_ = true;
    readNotifier_.setEnabled(false);
    writeNotifier_.setEnabled(false);
    deadline_.stop();
    emit lineLost(reason);
}

} // namespace ork::sim
