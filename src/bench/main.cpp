#include "bench/form1.h"
#include "bench/terminationsignals.h"
#include "synthesis/codetablefile.h"

#include <QApplication>
#include <QCommandLineParser>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace {

const char* environment(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// Why the window can't be shown, in one line, or nothing when it can. Qt
// would abort with a page of plugin errors in either case.
std::optional<std::string> displayProblem()
{
    const char* display = environment("DISPLAY");
    const char* platform = environment("QT_QPA_PLATFORM");
    if (!display && !environment("WAYLAND_DISPLAY") && !platform)
        return "no display (DISPLAY is not set); run it from a desktop session, or with "
               "QT_QPA_PLATFORM=offscreen";
    // Qt picks the X server when nothing else is asked for.
    const bool usesX =
        platform ? std::string(platform).rfind("xcb", 0) == 0 : !environment("WAYLAND_DISPLAY");
    if (!usesX || !display)
        return std::nullopt;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    if (answers)
        return std::nullopt;
    return std::string("the X server on DISPLAY=") + display +
           " does not answer (or refuses this user); start it, or set DISPLAY to the "
           "desktop's display";
}

// The version, and the code table this bench would use.
void printVersion()
{
    const QString text = QCoreApplication::applicationName() + u' ' +
                         QCoreApplication::applicationVersion() + u'\n' +
                         ork::codeTableReport(QCoreApplication::applicationDirPath());
    std::fputs(text.toLocal8Bit().constData(), stdout);
}

} // namespace

int main(int argc, char* argv[])
{
    // The options that only print work without a display too.
    const std::optional<std::string> problem = displayProblem();
    const std::unique_ptr<QCoreApplication> app =
        problem ? std::make_unique<QCoreApplication>(argc, argv)
                : std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ork7350-bench"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORK7350_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Test bench for the ORK7350 text-to-speech chip.\n"
                       "COMn opens the device named by $ORK7350_COM<n> when set, otherwise the "
                       "serial device that holds number n (USB adapters first)."));
    parser.addHelpOption();
    const QCommandLineOption versionOption(
        {QStringLiteral("v"), QStringLiteral("version")},
        QStringLiteral("Shows the version and the code table the bench uses."));
    parser.addOption(versionOption);
    const QCommandLineOption usbOption(
        QStringLiteral("usb"),
        QStringLiteral("Shows the option of the internal USB (SPI) link, for boards with "
                       "the USB HID bridge (vendor 0fff, product 0002)."));
    parser.addOption(usbOption);
    parser.process(*app);

    if (parser.isSet(versionOption)) {
        printVersion();
        return 0;
    }
    if (problem) {
        std::fprintf(stderr, "ork7350-bench: %s\n", problem->c_str());
        return 1;
    }
    // Logging out or `kill` closes the window as the operator would: the
    // port is drained and closed, and its lock file goes. Set up first, so
    // a signal during start-up waits for the loop instead of killing.
    TerminationSignals termination;
    Form1 window;
    QObject::connect(&termination, &TerminationSignals::received, &window, &QWidget::close);
    if (parser.isSet(usbOption))
        window.showUsbOption();
    window.show();
    return app->exec();
}
