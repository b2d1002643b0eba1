#pragma once

#include "support/ptypair.h"

#include <QCoreApplication>

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

// The pty's far end read on a thread of its own, as a board reads, whatever
// the window does meanwhile: when the first and the last of `expected` bytes
// came, counted from the object's making.
class FarEnd {
public:
    using Clock = std::chrono::steady_clock;

    FarEnd(PtyPair& pty, qsizetype expected)
        : thread_([this, descriptor = pty.masterDescriptor(), expected] {
              char buffer[8192];
              while (bytes_ < expected && sinceStart() < 5000) {
                  pollfd far{descriptor, POLLIN, 0};
                  if (::poll(&far, 1, 1) <= 0)
                      continue;
                  const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
                  if (got <= 0)
                      continue;
                  if (bytes_ == 0)
                      firstMs_ = sinceStart();
                  bytes_ += got;
                  lastMs_ = sinceStart();
              }
              done_ = true;
          })
    {
    }
    FarEnd(const FarEnd&) = delete;
    FarEnd& operator=(const FarEnd&) = delete;
    ~FarEnd()
    {
        if (thread_.joinable())
            thread_.join();
    }

    double sinceStart() const
    {
        return std::chrono::duration<double, std::milli>(Clock::now() - start_).count();
    }
    // Runs the window's events until the bytes are in or the time is up.
    void wait()
    {
        while (!done_)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        thread_.join();
    }
    qsizetype bytes() const { return bytes_; }
    double firstMs() const { return firstMs_; }
    double lastMs() const { return lastMs_; }

private:
    const Clock::time_point start_ = Clock::now();
    std::atomic<bool> done_ = false;
    qsizetype bytes_ = 0;
    double firstMs_ = 0;
    double lastMs_ = 0;
    std::thread thread_;
};
