#include "bench/form1.h"
#include "bench/terminationsignals.h"

#include <QApplication>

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

} // namespace

int main(int argc, char* argv[])
{
    if (!displayAvailable()) {
        std::fprintf(stderr, "ork7350-bench: no display (DISPLAY is not set); run it from a "
                             "desktop session, or with QT_QPA_PLATFORM=offscreen\n");
        return 1;
    }
    QApplication app(argc, argv);
    // Logging out or `kill` closes the window as the operator would: the
    // port is drained and closed, and its lock file goes. Set up first, so
    // a signal during start-up waits for the loop instead of killing.
    TerminationSignals termination;
    Form1 window;
    QObject::connect(&termination, &TerminationSignals::received, &window, &QWidget::close);
    window.show();
    return app.exec();
}
