// Prints where the laid-out window puts each control it shows, as the end-to-
// end scripts click them: "name x y width height" in the window's client
// area, the window itself first as "Form1 0 0 width height". Run on the
// display and with the fonts of the bench being tested, with --usb when that
// bench shows the USB option; the window is laid out but never mapped.
#include "support/benchwindow.h"

#include <QApplication>
#include <QRegularExpression>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    BenchWindow bench;
    Form1& window = *bench.window;
    if (QCoreApplication::arguments().contains(QStringLiteral("--usb")))
        window.showUsbOption();
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    std::printf("Form1 0 0 %d %d\n", window.width(), window.height());
    static const QRegularExpression controlName(QStringLiteral("^[A-Z][A-Za-z]*[0-9]+$"));
    for (const QWidget* control : window.findChildren<QWidget*>()) {
        if (!controlName.match(control->objectName()).hasMatch() || !control->isVisibleTo(&window))
            continue;
        const QPoint at = control->mapTo(&window, QPoint(0, 0));
        std::printf("%s %d %d %d %d\n", qPrintable(control->objectName()), at.x(), at.y(),
                    control->width(), control->height());
    }
    return 0;
}
