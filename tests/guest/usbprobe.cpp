// usbprobe: the bench's USB link without its window, for the guest tests
// while the window does not offer the USB option: finds the bridge through
// hidapi, sends one synthesis frame of TEXT_BYTES letters and prints what
// the link reports, then reads answers for SECONDS.
//
//   usbprobe TEXT_BYTES SECONDS

#include "link/hidapibackend.h"
#include "link/usblink.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: usbprobe TEXT_BYTES SECONDS\n");
        return 2;
    }
    const int textBytes = QByteArray(argv[1]).toInt();
    const int seconds = QByteArray(argv[2]).toInt();
    const auto say = [](const QString& line) {
        std::printf("%s\n", line.trimmed().toUtf8().constData());
        std::fflush(stdout);
    };

    ork::HidapiBackend hid;
    quint8 usbAckPending = 0;
    ork::UsbLink::Hooks hooks;
    hooks.answerLine = say;
    hooks.notice = [&](ork::UsbLink::Notice notice) {
        say(QStringLiteral("notice %1").arg(int(notice)));
    };
    hooks.handlePendingEvents = [] { QCoreApplication::processEvents(); };
    ork::UsbLink link(hid, usbAckPending, hooks);
    if (!link.FindTheHid()) {
        say(QStringLiteral("no bridge: %1").arg(hid.lastError()));
        return 1;
    }
    say(QStringLiteral("bridge found: reports of %1 and %2 bytes")
            .arg(link.state().inputReportLength)
            .arg(link.state().outputReportLength));
    QByteArray frame;
    const int length = textBytes + 2;
    frame.append(char(0xFD)).append(char(length >> 8)).append(char(length & 0xFF));
    frame.append(char(0x01)).append(char(0x01)).append(QByteArray(textBytes, 'A'));
    const bool sent = link.transmit(frame);
    say(QStringLiteral("frame of %1 bytes %2").arg(frame.size()).arg(sent ? "sent" : "abandoned"));
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < seconds * 1000)
        link.ReadReport();
    return sent ? 0 : 1;
}
