#include "bench/form1.h"

#include <QApplication>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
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

} // namespace

int main(int argc, char* argv[])
{
    if (const std::optional<std::string> problem = displayProblem()) {
        std::fprintf(stderr, "ork7350-bench: %s\n", problem->c_str());
        return 1;
    }
    QApplication app(argc, argv);
    Form1 window;
    window.show();
    return app.exec();
}
