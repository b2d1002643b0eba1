#include "bench/form1.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>
#include <cstdlib>

namespace {

// Without any display Qt aborts with a page of plugin errors; say it in one line.
bool displayAvailable()
{
    const auto isSet = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    return isSet("DISPLAY") || isSet("WAYLAND_DISPLAY") || isSet("QT_QPA_PLATFORM");
}

const QCommandLineOption usbOption(
    QStringLiteral("usb"),
    QStringLiteral("Show the 内部USB(SPI) option, for boards with the USB HID bridge (vendor 0fff, "
                   "product 0002)."));

void describeCommandLine(QCommandLineParser& parser)
{
    parser.setApplicationDescription(
        QStringLiteral("Desktop test bench for the ORK7350 text-to-speech chip.\n"
                       "COMn opens the device named by $ORK7350_COM<n> when set, otherwise the "
                       "serial device that holds number n (USB adapters first)."));
    parser.addHelpOption();
    parser.addOption(usbOption);
}

} // namespace

int main(int argc, char* argv[])
{
    QCommandLineParser parser;
    describeCommandLine(parser);
    if (!displayAvailable()) {
        // --help needs no display.
        QCoreApplication app(argc, argv);
        parser.process(app);
        std::fprintf(stderr, "ork7350-bench: no display (DISPLAY is not set); run it from a "
                             "desktop session, or with QT_QPA_PLATFORM=offscreen\n");
        return 1;
    }
    QApplication app(argc, argv);
    parser.process(app);
    Form1 window;
    if (parser.isSet(usbOption))
        window.showUsbOption();
    window.show();
    return app.exec();
}
