// serialcable: the cable between QEMU's USB-serial adapter and the virtual
// board. It connects to the Unix socket of the adapter's chardev and to the
// board's pseudo-terminal and copies both ways. The adapter hands on what the
// guest writes at once, so the cable plays the serial line towards the board:
// at most BYTES_PER_SECOND (the line speed / 10 for 8N1). Every byte that
// reaches the board is also appended to RECORD, for byte-exact checks.
//
//   serialcable SOCKET PTY BYTES_PER_SECOND RECORD
//
// What the board said while no cable was plugged in is dropped on connecting,
// as it would be on a real line. Ends when the adapter's side closes, or on
// SIGTERM (the cable pulled), and then prints the bytes it carried.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t pulled = 0;

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "serialcable: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

int connectSocket(const char* path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::strlen(path) >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        fail(path);
    }
    std::strcpy(address.sun_path, path);
    // QEMU may still be creating its socket.
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            fail("socket");
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            return fd;
        ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    fail(std::string("connect ") + path);
}

int openLine(const char* path)
{
    const int fd = ::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        fail(std::string("open ") + path);
    termios line{};
    if (::tcgetattr(fd, &line) != 0)
        fail(std::string("tcgetattr ") + path);
    ::cfmakeraw(&line);
    ::tcsetattr(fd, TCSANOW, &line);
    ::tcflush(fd, TCIFLUSH);
    return fd;
}

bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: serialcable SOCKET PTY BYTES_PER_SECOND RECORD\n");
        return 2;
    }
    const long rate = std::strtol(argv[3], nullptr, 10);
    if (rate <= 0) {
        std::fprintf(stderr, "serialcable: bad rate %s\n", argv[3]);
        return 2;
    }
    struct sigaction onTerm {};
    onTerm.sa_handler = [](int) { pulled = 1; };
    ::sigaction(SIGTERM, &onTerm, nullptr);
    ::sigaction(SIGINT, &onTerm, nullptr);

    const int adapter = connectSocket(argv[1]);
    const int board = openLine(argv[2]);
    FILE* record = std::fopen(argv[4], "ab");
    if (!record)
        fail(std::string("open ") + argv[4]);

    using Clock = std::chrono::steady_clock;
    // The line's own pace: byte k leaves no earlier than k / rate seconds
    // after the line last fell idle.
    const auto byteTime = std::chrono::nanoseconds(1'000'000'000 / rate);
    Clock::time_point lineFreeAt = Clock::now();
    std::string towardBoard;
    long long toBoard = 0, toBench = 0;
    bool adapterOpen = true;

    while (!pulled && (adapterOpen || !towardBoard.empty())) {
        const auto now = Clock::now();
        if (lineFreeAt < now)
            lineFreeAt = now;
        // Hand on what the line has carried by now.
        while (!towardBoard.empty() && lineFreeAt <= now + std::chrono::milliseconds(2)) {
            if (!writeAll(board, towardBoard.data(), 1))
                fail("write to the board");
            std::fwrite(towardBoard.data(), 1, 1, record);
            towardBoard.erase(0, 1);
            ++toBoard;
            lineFreeAt += byteTime;
        }
        std::fflush(record);

        pollfd watched[2] = {{adapter, short(adapterOpen ? POLLIN : 0), 0}, {board, POLLIN, 0}};
        int timeout = -1;
        if (!towardBoard.empty())
            timeout = int(std::max<long long>(
                1, std::chrono::duration_cast<std::chrono::milliseconds>(lineFreeAt - Clock::now())
                       .count()));
        if (::poll(watched, 2, timeout) < 0) {
            if (errno == EINTR)
                continue;
            fail("poll");
        }
        char buffer[4096];
        if (watched[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::read(adapter, buffer, sizeof buffer);
            if (n > 0)
                towardBoard.append(buffer, size_t(n));
            else if (n == 0 || errno != EINTR)
                adapterOpen = false;
        }
        if (watched[1].revents & POLLIN) {
            const ssize_t n = ::read(board, buffer, sizeof buffer);
            if (n > 0 && adapterOpen) {
                if (!writeAll(adapter, buffer, size_t(n)))
                    adapterOpen = false;
                toBench += n;
            }
        }
    }
    std::fclose(record);
    std::printf("serialcable: %lld bytes to the board, %lld to the bench, %zu never arrived\n",
                toBoard, toBench, towardBoard.size());
    return 0;
}
