#include "bench/demoboard.h"
#include "bench/form1.h"
#include "core/terminationsignals.h"
#include "synthesis/codetablefile.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDialog>
#include <QPointer>
#include <QRegularExpression>

#include <sys/stat.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const char* environment(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

struct XcbDisconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

// Whether the window can be shown, as far as can be told before Qt starts.
// The connection that asked the X server stays open until Qt holds its own: a
// server without -noreset (a bare Xvfb, xinit) resets or ends when its last
// client leaves, and would refuse Qt.
struct DisplayCheck {
    std::optional<std::string> problem;
    std::unique_ptr<xcb_connection_t, XcbDisconnect> connection;
};

DisplayCheck checkDisplay()
{
    DisplayCheck check;
    const char* display = environment("DISPLAY");
    const char* platform = environment("QT_QPA_PLATFORM");
    if (!display && !environment("WAYLAND_DISPLAY") && !platform) {
        check.problem = "no display (DISPLAY is not set); run it from a desktop session, or with "
                        "QT_QPA_PLATFORM=offscreen";
        return check;
    }
    // Qt picks the X server when nothing else is asked for.
    const bool usesX =
        platform ? std::string(platform).rfind("xcb", 0) == 0 : !environment("WAYLAND_DISPLAY");
    if (!usesX || !display)
        return check;
    check.connection.reset(xcb_connect(nullptr, nullptr));
    if (xcb_connection_has_error(check.connection.get()) == 0)
        return check;
    check.connection.reset();
    check.problem = std::string("the X server on DISPLAY=") + display +
                    " does not answer (or refuses this user); start it, or set DISPLAY to the "
                    "desktop's display";
    return check;
}

// Qt's messages while it starts its platform plugin are held back: where no
// plugin can start, Qt would print a page of them and abort; the bench says
// why in one line instead. When one starts, they are passed on as they came.
struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};
std::vector<HeldMessage> heldMessages;
QtMessageHandler passOnMessages = nullptr;

QString platformFailure()
{
    static const QRegularExpression pluginNamed(uR"re(Qt platform plugin "([^"]*)")re"_s);
    QStringList tried;
    QStringList reasons;
    for (const HeldMessage& message : heldMessages) {
        const QRegularExpressionMatch named = pluginNamed.match(message.text);
        if (named.hasMatch() && message.category == "qt.qpa.plugin") {
            tried.append(named.captured(1));
        } else if (message.type != QtInfoMsg && message.type != QtFatalMsg) {
            reasons.append(message.text.simplified());
        }
    }
    QString line = u"no platform plugin could show the window"_s;
    if (!tried.isEmpty())
        line += u" (tried %1)"_s.arg(tried.join(u", "_s));
    if (!reasons.isEmpty())
        line += u": "_s + reasons.join(u"; "_s);
    return line + u"; check DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM"_s;
}

void holdMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    heldMessages.push_back({type, QByteArray(context.category), text});
    if (type != QtFatalMsg)
        return;
    std::fprintf(stderr, "ork7350-bench: %s\n", platformFailure().toLocal8Bit().constData());
    std::fflush(stderr);
    // Qt would abort next; nothing of the program has started yet.
    std::_Exit(1);
}

// The accessibility bus a screen reader's at-spi-bus-launcher published on
// the X display (the root window's AT_SPI_BUS); empty when there is none.
std::string accessibilityBusOfDisplay(xcb_connection_t* connection)
{
    if (!connection)
        return {};
    constexpr std::string_view name = "AT_SPI_BUS";
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection,
                              xcb_intern_atom(connection, 1, uint16_t(name.size()), name.data()),
                              nullptr),
        &std::free);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!atom || atom->atom == XCB_ATOM_NONE || !screen)
        return {};
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> property(
        xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 0, screen->root, atom->atom, XCB_ATOM_STRING, 0, 1024),
            nullptr),
        &std::free);
    if (!property)
        return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(property.get())),
                       size_t(xcb_get_property_value_length(property.get())));
}

// With no session bus, libdbus starts one (dbus-launch, then dbus-daemon)
// the first time Qt asks for it (its accessibility bridge does, as the window
// is built), and it outlives the bench. Where the session has none - no
// address, and no bus in the runtime folder, where libdbus looks next - the
// libraries in this process are given an address libdbus (and GLib) refuse
// at once, so nothing is started. A session with a bus is left as it is.
// Qt finds a screen reader's bus on the X display only through the session
// bus; without one it is handed that bus directly, so a bench run as root
// (sudo keeps no bus address) still speaks to the screen reader.
void refuseToStartASessionBus(xcb_connection_t* display)
{
    if (environment("DBUS_SESSION_BUS_ADDRESS"))
        return;
    if (const char* runtime = environment("XDG_RUNTIME_DIR")) {
        struct stat status {};
        const std::string bus = std::string(runtime) + "/bus";
        if (::stat(bus.c_str(), &status) == 0 && S_ISSOCK(status.st_mode))
            return;
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    if (const std::string bus = accessibilityBusOfDisplay(display);
        !bus.empty() && !environment("AT_SPI_BUS_ADDRESS"))
        ::setenv("AT_SPI_BUS_ADDRESS", bus.c_str(), 1);
}

std::unique_ptr<QApplication> startWindowSystem(int& argc, char* argv[], xcb_connection_t* display)
{
    refuseToStartASessionBus(display);
    passOnMessages = qInstallMessageHandler(holdMessage);
    auto app = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(passOnMessages);
    for (const HeldMessage& message : heldMessages) {
        const QMessageLogContext context(nullptr, 0, nullptr,
                                         message.category.isEmpty() ? "default"
                                                                    : message.category.constData());
        qt_message_output(message.type, context, message.text);
    }
    heldMessages.clear();
    return app;
}

// The options that only print need no display.
bool onlyPrints(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        for (const char* option : {"-h", "--help", "--help-all", "-v", "--version"}) {
            if (std::strcmp(argv[i], option) == 0)
                return true;
        }
    }
    return false;
}

// The version, and the code table this bench would use.
void printVersion()
{
    const QString text = QCoreApplication::applicationName() + u' ' +
                         QCoreApplication::applicationVersion() + u'\n' +
                         ork::codeTableReport(QCoreApplication::applicationDirPath());
    std::fputs(text.toLocal8Bit().constData(), stdout);
}

// A message box waits for its OK in a loop of its own; an ending bench
// closes it first, so the signal is not left waiting behind it.
void closeMessageBoxes()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible())
            dialog->reject();
    }
}

} // namespace

int main(int argc, char* argv[])
{
    DisplayCheck display;
    if (!onlyPrints(argc, argv))
        display = checkDisplay();
    const std::unique_ptr<QCoreApplication> app =
        onlyPrints(argc, argv) || display.problem
            ? std::make_unique<QCoreApplication>(argc, argv)
            : startWindowSystem(argc, argv, display.connection.get());
    display.connection.reset();
    QCoreApplication::setApplicationName(u"ork7350-bench"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(ORK7350_VERSION));
    // Wayland desktops take the window's icon and name from the menu entry.
    QGuiApplication::setDesktopFileName(QStringLiteral(ORK7350_APP_ID));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"Test bench for the ORK7350 text-to-speech chip.\n"
        "COMn opens the device named by $ORK7350_COM<n> when set, otherwise the "
        "serial device that holds number n (USB adapters first)."_s);
    parser.addHelpOption();
    const QCommandLineOption versionOption(
        {u"v"_s, u"version"_s}, u"Shows the version and the code table the bench uses."_s);
    parser.addOption(versionOption);
    const QCommandLineOption usbOption(
        u"usb"_s, u"Shows the option of the internal USB (SPI) link, for boards with "
                  "the USB HID bridge (vendor 0fff, product 0002)."_s);
    parser.addOption(usbOption);
    const QCommandLineOption demoOption(
        u"demo"_s, u"Starts the virtual board (ork7350-vboard, beside the bench) on a "
                   "pseudo-terminal and opens COM1 on it, for trying the bench with no board; "
                   "the board ends with the bench."_s);
    parser.addOption(demoOption);
    parser.process(*app);

    if (parser.isSet(versionOption)) {
        printVersion();
        return 0;
    }
    if (display.problem) {
        std::fprintf(stderr, "ork7350-bench: %s\n", display.problem->c_str());
        return 1;
    }

    // Logging out or `kill` closes the window as the operator would: the
    // port is drained and closed, and its lock file goes. Set up first, so
    // a signal during start-up waits for the loop instead of killing; one
    // while the start-up message is up ends the bench once it is closed.
    TerminationSignals termination;
    bool terminated = false;
    QPointer<ork::Form1> window;
    QObject::connect(&termination, &TerminationSignals::received, app.get(), [&] {
        terminated = true;
        closeMessageBoxes();
        if (window)
            window->close();
    });

    std::unique_ptr<ork::DemoBoard> board;
    if (parser.isSet(demoOption)) {
        QString error;
        board = ork::DemoBoard::start(QCoreApplication::applicationDirPath() + u"/ork7350-vboard"_s,
                                      &error);
        if (!board) {
            std::fprintf(stderr, "ork7350-bench: %s\n", error.toLocal8Bit().constData());
            return 1;
        }
        qputenv("ORK7350_COM1", board->portPath().toLocal8Bit());
    }

    ork::Form1 form;
    window = &form;
    if (terminated)
        return 0;
    if (parser.isSet(usbOption))
        form.showUsbOption();
    form.show();
    return app->exec();
}
