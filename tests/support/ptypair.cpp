/*
 * Opens a pseudo-terminal in raw mode and moves bytes through its non-blocking master end. Both
 * waiting calls run Qt events between attempts, so code in the same thread can work the slave
 * meanwhile. A failed opening leaves master_ at -1, the same state closeMaster() leaves.
 */
#include "support/ptypair.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

PtyPair::PtyPair()
{
    int slave = -1;
    char name[256] = {};
    if (openpty(&master_, &slave, name, nullptr, nullptr) != 0) {
        master_ = -1;
        return;
    }
    termios raw{};
    tcgetattr(master_, &raw);
    // Without raw mode the terminal would echo bytes and translate carriage returns, spoiling
    // binary frames.
    cfmakeraw(&raw);
    tcsetattr(master_, TCSANOW, &raw);
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    slavePath_ = QString::fromLocal8Bit(name);
    // Closing our slave descriptor would hang up the line before the bench opens it.
    slaveKeeper_ = slave;
}

PtyPair::~PtyPair()
{
    closeMaster();
    if (slaveKeeper_ >= 0)
        ::close(slaveKeeper_);
}

void PtyPair::write(const QByteArray& bytes)
{
    qsizetype done = 0;
    QDeadlineTimer deadline(5000);
    while (master_ >= 0 && done < bytes.size() && !deadline.hasExpired()) {
        const ssize_t n = ::write(master_, bytes.constData() + done, size_t(bytes.size() - done));
        // A full buffer makes the write fail rather than block; running events lets the reader
        // drain it. After 5 seconds the rest is dropped silently.
        if (n > 0)
            done += n;
        else
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

QByteArray PtyPair::readAvailable()
{
    QByteArray received;
    char buffer[4096];
    while (master_ >= 0) {
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0)
            break;
        received.append(buffer, n);
    }
    return received;
}

QByteArray PtyPair::readAtLeast(qsizetype count, std::chrono::milliseconds limit)
{
    QByteArray received;
    QDeadlineTimer deadline(limit);
    while (received.size() < count && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // poll() skips a negative descriptor, so after closeMaster() this waits out the limit and
        // returns what it has.
        pollfd descriptor{master_, POLLIN, 0};
        if (::poll(&descriptor, 1, 5) > 0)
            received += readAvailable();
    }
    return received;
}

void PtyPair::closeMaster()
{
    if (master_ >= 0) {
        ::close(master_);
        master_ = -1;
    }
}
