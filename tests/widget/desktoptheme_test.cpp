#include "support/benchwindow.h"

#include <QApplication>
#include <QIcon>
#include <QPalette>
#include <QStyle>
#include <QtTest>

// What the desktop shows of the window: its icon, and its colours when the
// desktop's theme changes while it runs.
class DesktopThemeTest : public QObject {
    Q_OBJECT
private slots:
    void windowHasItsIconAtTheDesktopsSizes();
    void workLogKeepsItsOwnBackgroundThroughAThemeChange_data();
    void workLogKeepsItsOwnBackgroundThroughAThemeChange();
};

namespace {

QPalette darkPalette()
{
    QPalette dark(QColor(0x35, 0x35, 0x35), QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    return dark;
}

// The colour the work log is painted in where it holds no text.
QColor workLogBackground(QWidget* log)
{
    QWidget* viewport = static_cast<QPlainTextEdit*>(log)->viewport();
    const QImage picture = viewport->grab().toImage();
    return picture.pixelColor(picture.width() - 3, picture.height() - 3);
}

} // namespace

void DesktopThemeTest::windowHasItsIconAtTheDesktopsSizes()
{
    BenchWindow bench;
    const QIcon icon = bench.window->windowIcon();
    QList<int> sizes;
    for (const QSize& size : icon.availableSizes()) {
        QCOMPARE(size.width(), size.height());
        sizes.append(size.width());
    }
    std::sort(sizes.begin(), sizes.end());
    QCOMPARE(sizes, (QList<int>{16, 22, 24, 32, 48, 64, 128, 256}));
    // Drawn, not blank: the icon's blue face fills its middle.
    const QImage drawn = icon.pixmap(48).toImage();
    QCOMPARE(drawn.size(), QSize(48, 48));
    QCOMPARE(drawn.pixelColor(24, 30).alpha(), 255);
}

void DesktopThemeTest::workLogKeepsItsOwnBackgroundThroughAThemeChange_data()
{
    QTest::addColumn<QPalette>("before");
    QTest::addColumn<QPalette>("after");
    const QPalette light = QApplication::style()->standardPalette();
    QTest::newRow("light to dark") << light << darkPalette();
    QTest::newRow("dark to light") << darkPalette() << light;
}

void DesktopThemeTest::workLogKeepsItsOwnBackgroundThroughAThemeChange()
{
    QFETCH(QPalette, before);
    QFETCH(QPalette, after);
    QApplication::setPalette(before);
    BenchWindow bench;
    bench.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(bench.window.get()));
    QWidget* log = bench.control("Text4");
    QCOMPARE(workLogBackground(log), before.color(QPalette::Button));

    QApplication::setPalette(after);
    QCoreApplication::processEvents();
    QCOMPARE(workLogBackground(log), after.color(QPalette::Button));
    // The text stays readable on it: the theme's own text colour.
    QCOMPARE(log->palette().color(QPalette::Text), after.color(QPalette::Text));
    QApplication::setPalette(QApplication::style()->standardPalette());
}

QTEST_MAIN(DesktopThemeTest)
#include "desktoptheme_test.moc"
