#include "support/benchwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QtTest>

#include <cmath>
#include <optional>

using namespace Qt::StringLiterals;

// The desktop's font comes from the environment, as a desktop hands it to
// the application: ORK_TEST_DESKTOP_FONT="Family,points", with the only CJK
// font of the private fontconfig file matched by ORK_TEST_CJK_FONT. Without
// them the machine's own fonts are used.

namespace {

// The controls an operator can see: shown, in the form (the frames and what
// they hold), not the parts Qt builds inside a control.
QList<QWidget*> seenControls(QWidget* window)
{
    auto* form = window->findChild<QWidget*>(QStringLiteral("formContents"));
    QList<QWidget*> seen;
    for (QWidget* widget : form->findChildren<QWidget*>()) {
        const QWidget* parent = widget->parentWidget();
        if ((parent == form || qobject_cast<const QGroupBox*>(parent)) &&
            widget->isVisibleTo(window))
            seen.append(widget);
    }
    return seen;
}

// A control's place in the form, which is the window's client area unless it scrolls.
QRect inWindow(const QWidget* control, const QWidget* window)
{
    const auto* form = window->findChild<QWidget*>(QStringLiteral("formContents"));
    return QRect(control->mapTo(form, QPoint(0, 0)), control->size());
}

// The ink `text` leaves when drawn in `room` with `flags` in the control's
// font, at the control's device pixel ratio, in the control's coordinates;
// glyphs of a fallback font count as they are drawn. Null when nothing is drawn.
QRect inkOf(const QWidget* control, const QRect& room, int flags, const QString& text)
{
    const int margin = 2 * room.height() + 16;
    const QRect canvas = room.adjusted(-margin, -margin, margin, margin);
    const qreal ratio = control->devicePixelRatioF();
    QImage image(canvas.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.translate(-canvas.topLeft());
        painter.setFont(control->font());
        painter.setPen(Qt::black);
        painter.drawText(room, flags, text);
    }
    int top = image.height(), bottom = -1, left = image.width(), right = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Faint antialiasing at a glyph's edge is not a stroke.
            if (qAlpha(line[x]) < 64)
                continue;
            top = qMin(top, y);
            bottom = qMax(bottom, y);
            left = qMin(left, x);
            right = qMax(right, x);
        }
    }
    if (bottom < 0)
        return {};
    // Where a glyph's edge falls between pixels (at a fractional ratio) its
    // outermost pixel is antialiasing, not a stroke.
    if (ratio != std::floor(ratio) && right > left && bottom > top) {
        ++left;
        --right;
        ++top;
        --bottom;
    }
    const auto logical = [ratio](int pixel, bool end) {
        return end ? qCeil((pixel + 1) / ratio) - 1 : qFloor(pixel / ratio);
    };
    return QRect(QPoint(logical(left, false), logical(top, false)),
                 QPoint(logical(right, true), logical(bottom, true)))
        .translated(canvas.topLeft());
}

struct Caption {
    QString text;
    // The room the style gives it, in the control's coordinates.
    QRect room;
    int flags = Qt::AlignCenter;
};

// The rectangle the text needs where the style draws it in `caption.room`:
// as wide as its advances (and its ink), as tall as its ink, since a line's
// leading may be cut without harm but no stroke may.
QRect needed(const Caption& caption, const QWidget* control)
{
    const int flags = caption.flags | Qt::TextShowMnemonic;
    const QRect layout = control->fontMetrics().boundingRect(caption.room, flags, caption.text);
    const QRect ink = inkOf(control, caption.room, flags, caption.text);
    return QRect(QPoint(layout.left(), ink.top()), QPoint(layout.right(), ink.bottom()))
        .united(ink);
}

// Where the style puts a button's caption.
QRect buttonContents(const QAbstractButton* button, QStyle::SubElement element)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    return button->style()->subElementRect(element, &option, button);
}

QRect groupBoxTitle(const QGroupBox* box)
{
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    return box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel,
                                        box);
}

// The ink of a frame's title, in the frame's coordinates.
QRect titleInk(const QGroupBox* box)
{
    return inkOf(box, groupBoxTitle(box), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic,
                 box->title());
}

// The rectangle the frame's border lines enclose, in its coordinates: found
// on a frame like it with a blank title, so only the border is drawn.
QRect frameBorder(const QGroupBox* box)
{
    QGroupBox blank(QStringLiteral(" "));
    blank.setStyle(box->style());
    blank.setFont(box->font());
    blank.resize(box->size());
    blank.setAttribute(Qt::WA_DontShowOnScreen);
    const QImage image = blank.grab().toImage();
    // The top row is the empty title strip.
    const QRgb background = image.pixel(image.width() / 2, 0);
    const qreal ratio = image.devicePixelRatio();
    for (int y = 1; y < image.height(); ++y) {
        if (image.pixel(image.width() / 2, y) != background)
            return QRect(0, qFloor(y / ratio), box->width(), box->height() - qFloor(y / ratio));
    }
    return box->rect();
}

// The texts a control shows and the room its style gives each; nothing for
// a control without a caption.
QList<Caption> captionsOf(QWidget* control)
{
    QStyle* style = control->style();
    const int leftMiddle = Qt::AlignLeft | Qt::AlignVCenter;
    if (auto* button = qobject_cast<QPushButton*>(control))
        return {{button->text(), buttonContents(button, QStyle::SE_PushButtonContents)}};
    if (auto* check = qobject_cast<QCheckBox*>(control))
        return {{check->text(), buttonContents(check, QStyle::SE_CheckBoxContents), leftMiddle}};
    if (auto* radio = qobject_cast<QRadioButton*>(control))
        return {{radio->text(), buttonContents(radio, QStyle::SE_RadioButtonContents), leftMiddle}};
    if (auto* label = qobject_cast<QLabel*>(control)) {
        return {{label->text(), label->contentsRect(),
                 int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0)}};
    }
    if (auto* combo = qobject_cast<QComboBox*>(control)) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        const QRect field = style->subControlRect(QStyle::CC_ComboBox, &option,
                                                  QStyle::SC_ComboBoxEditField, combo);
        // Whichever entry is chosen shows in the closed box.
        QList<Caption> entries;
        for (int i = 0; i < combo->count(); ++i)
            entries.append({combo->itemText(i), field, leftMiddle});
        return entries;
    }
    return {};
}

// What a control covers in the window: a label or a check box is clear
// where it draws nothing, so only its caption's ink (and a box's indicator)
// counts; any other control covers its whole rectangle.
QRect coveredBy(QWidget* control, const QWidget* window)
{
    const QRect rect = inWindow(control, window);
    QRect covered;
    if (auto* button = qobject_cast<QAbstractButton*>(control);
        button && !qobject_cast<QPushButton*>(control)) {
        QStyleOptionButton option;
        option.initFrom(button);
        const auto element = qobject_cast<QCheckBox*>(control) ? QStyle::SE_CheckBoxIndicator
                                                               : QStyle::SE_RadioButtonIndicator;
        covered = control->style()->subElementRect(element, &option, button);
    } else if (!qobject_cast<QLabel*>(control)) {
        return rect;
    }
    for (const Caption& caption : captionsOf(control))
        covered |= needed(caption, control);
    return covered.translated(rect.topLeft());
}

QString describe(const QRect& r)
{
    return QStringLiteral("%1,%2 %3×%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QString describe(const QSize& s)
{
    return QStringLiteral("%1×%2").arg(s.width()).arg(s.height());
}

// A line of text as the boxes draw it, with Chinese in it.
qreal lineHeight(const QFont& font)
{
    QTextLayout layout(QStringLiteral("汉Ag"), font);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    return line.height();
}

struct ShownBench : BenchWindow {
    explicit ShownBench(bool usbOption)
    {
        if (usbOption)
            window->showUsbOption();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // The window fits again once the events of its showing are handled.
        QCoreApplication::processEvents();
    }
    QScrollArea* area() const { return control<QScrollArea>("formArea"); }
    bool scrolls() const
    {
        return area()->verticalScrollBar()->isVisible() ||
               area()->horizontalScrollBar()->isVisible();
    }
};

} // namespace

// The window on the screen of the environment (an offscreen screen of a
// given size and scale) under the desktop's font: it lies in the screen's
// free area, shows every control it has whole, at most by scrolling, with
// no caption cut and nothing overlapping, and the text boxes keep room.
// Each check runs with and without the USB option shown.
class WindowFitTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void windowLiesInTheScreensFreeArea_data() { usbOptionRows(); }
    void windowLiesInTheScreensFreeArea();
    void everyControlIsInTheFormAndReachedByScrolling_data() { usbOptionRows(); }
    void everyControlIsInTheFormAndReachedByScrolling();
    void everySeenCaptionFitsItsControl_data() { usbOptionRows(); }
    void everySeenCaptionFitsItsControl();
    void seenControlsDoNotOverlap_data() { usbOptionRows(); }
    void seenControlsDoNotOverlap();
    void frameTitlesAreWholeAndClearOfControls_data() { usbOptionRows(); }
    void frameTitlesAreWholeAndClearOfControls();
    void textBoxesKeepAtLeastFourLines();
    void longButtonCaptionBreaksBeforeItsBracket();
    void windowFitsAgainWhenTheFontChanges();

private:
    static void usbOptionRows()
    {
        QTest::addColumn<bool>("usbOption");
        QTest::newRow("serial only") << false;
        QTest::newRow("with the USB option") << true;
    }
};

void WindowFitTest::initTestCase()
{
    const QString desktopFont = qEnvironmentVariable("ORK_TEST_DESKTOP_FONT");
    if (!desktopFont.isEmpty()) {
        const QStringList parts = desktopFont.split(u',');
        QCOMPARE(parts.size(), 2);
        const QFont font(parts[0], parts[1].toInt());
        QCOMPARE(QFontInfo(font).family(), parts[0]);
        QApplication::setFont(font);
    }
    const QString cjkFont = qEnvironmentVariable("ORK_TEST_CJK_FONT");
    if (!cjkFont.isEmpty()) {
        // Only the CJK font named (and its monospaced cut) draws the Chinese captions.
        const QRegularExpression named(QLatin1Char('^') + cjkFont);
        const QStringList families = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
        QVERIFY2(!families.isEmpty() &&
                     std::all_of(families.begin(), families.end(),
                                 [&](const QString& f) { return named.match(f).hasMatch(); }),
                 qPrintable(families.join(u", ")));
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    qInfo("font %s; screen %s free, at a scale of %.2f",
          qPrintable(QApplication::font().toString()),
          qPrintable(describe(screen->availableGeometry().size())), screen->devicePixelRatio());
}

// Fixed at its layout's size where that fits, or at the free area's.
void WindowFitTest::windowLiesInTheScreensFreeArea()
{
    QFETCH(bool, usbOption);
    ShownBench bench(usbOption);
    const Form1& window = *bench.window;
    QCOMPARE(window.minimumSize(), window.maximumSize());
    QCOMPARE(window.size(), window.minimumSize());
    QVERIFY(!(window.windowFlags() & Qt::WindowMaximizeButtonHint));
    const QRect area = window.screen()->availableGeometry();
    QVERIFY2(area.contains(window.frameGeometry()),
             qPrintable(describe(window.frameGeometry()) + u" in "_s + describe(area)));
    // Start-up's place wherever the whole window fits there.
    const QRect atStart(QPoint(42, 57), window.frameGeometry().size());
    if (area.contains(atStart))
        QCOMPARE(window.pos(), QPoint(42, 57));
    // Scrolling only where the free area is smaller than the form.
    const QSize form = bench.control("formContents")->minimumSizeHint();
    QCOMPARE(bench.scrolls(), form.width() > area.width() || form.height() > area.height());
    const qreal scale = window.devicePixelRatioF();
    qInfo("window %s (%s pixels) at %d,%d, %s", qPrintable(describe(window.size())),
          qPrintable(describe((QSizeF(window.size()) * scale).toSize())), window.x(), window.y(),
          bench.scrolls() ? "scrolls" : "does not scroll");
}

// Each control is whole inside the form, and scrolling brings it into view
// (Tab scrolls the same way to the control it reaches).
void WindowFitTest::everyControlIsInTheFormAndReachedByScrolling()
{
    QFETCH(bool, usbOption);
    ShownBench bench(usbOption);
    QWidget* form = bench.control("formContents");
    QWidget* view = bench.area()->viewport();
    QStringList faults;
    const QList<QWidget*> controls = seenControls(bench.window.get());
    for (QWidget* control : controls) {
        const QRect rect = inWindow(control, bench.window.get());
        if (!form->rect().contains(rect))
            faults << control->objectName() + u" at "_s + describe(rect) + u" outside the form "_s +
                          describe(form->rect());
        // The scroll range reaches all of it, and a control fits the view
        // (a frame may be larger).
        const QSize reach(bench.area()->horizontalScrollBar()->maximum() + view->width(),
                          bench.area()->verticalScrollBar()->maximum() + view->height());
        const bool fitsView = qobject_cast<QGroupBox*>(control) ||
                              (rect.width() <= view->width() && rect.height() <= view->height());
        if (!fitsView || rect.right() >= reach.width() || rect.bottom() >= reach.height())
            faults << control->objectName() + u" at "_s + describe(rect) +
                          u" is out of the scroll range "_s + describe(reach);
        // Scrolling to a button, list or bar shows it whole (a text box shows its caret).
        if (qobject_cast<QGroupBox*>(control) || qobject_cast<QPlainTextEdit*>(control))
            continue;
        bench.area()->ensureWidgetVisible(control, 0, 0);
        const QRect shown(control->mapTo(view, QPoint(0, 0)), control->size());
        if (!view->rect().contains(shown))
            faults << control->objectName() + u" is not brought into view: "_s + describe(shown) +
                          u" in "_s + describe(view->rect());
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    // Six frames and 36 controls in them, with Option4 37.
    QCOMPARE(controls.size(), usbOption ? 43 : 42);
    QCOMPARE(bench.control("Option4")->isVisible(), usbOption);
}

void WindowFitTest::everySeenCaptionFitsItsControl()
{
    QFETCH(bool, usbOption);
    ShownBench bench(usbOption);
    QStringList clipped;
    int checked = 0;
    for (QWidget* control : seenControls(bench.window.get())) {
        for (const Caption& caption : captionsOf(control)) {
            if (caption.text.isEmpty())
                continue;
            ++checked;
            const QRect need = needed(caption, control);
            if (!caption.room.contains(need))
                clipped << QStringLiteral("%1 \"%2\": needs %3, has %4")
                               .arg(control->objectName(), caption.text, describe(need),
                                    describe(caption.room));
        }
    }
    QVERIFY2(
        clipped.isEmpty(),
        qPrintable(QStringLiteral("%1 clipped:\n%2").arg(clipped.size()).arg(clipped.join(u'\n'))));
    // Every caption of the window was looked at, not just a few.
    QVERIFY(checked > 40);
}

// Frames aside (next test), no two controls the operator sees draw on the
// same pixel.
void WindowFitTest::seenControlsDoNotOverlap()
{
    QFETCH(bool, usbOption);
    ShownBench bench(usbOption);
    const QWidget* window = bench.window.get();
    QList<QWidget*> controls = seenControls(bench.window.get());
    controls.removeIf([](const QWidget* w) { return qobject_cast<const QGroupBox*>(w); });
    QStringList overlaps;
    for (qsizetype i = 0; i < controls.size(); ++i) {
        for (qsizetype j = i + 1; j < controls.size(); ++j) {
            const QRect a = coveredBy(controls[i], window);
            const QRect b = coveredBy(controls[j], window);
            if (a.intersects(b))
                overlaps << QStringLiteral("%1 %2 and %3 %4")
                                .arg(controls[i]->objectName(), describe(a),
                                     controls[j]->objectName(), describe(b));
        }
    }
    QVERIFY2(overlaps.isEmpty(), qPrintable(overlaps.join(u'\n')));
    QVERIFY(controls.size() > 25);
}

// A frame's title is drawn whole inside the frame, above its border, and
// keeps a pixel clear of every control.
void WindowFitTest::frameTitlesAreWholeAndClearOfControls()
{
    QFETCH(bool, usbOption);
    ShownBench bench(usbOption);
    const QWidget* window = bench.window.get();
    const QList<QWidget*> controls = seenControls(bench.window.get());
    QStringList faults;
    int frames = 0;
    for (const QWidget* control : controls) {
        const auto* box = qobject_cast<const QGroupBox*>(control);
        if (!box)
            continue;
        ++frames;
        const QRect border = frameBorder(box).translated(inWindow(box, window).topLeft());
        const QRect title = titleInk(box).translated(inWindow(box, window).topLeft());
        if (!inWindow(box, window).contains(title) || title.bottom() >= border.top())
            faults << QStringLiteral("%1's title %2 is not whole above its border %3")
                          .arg(box->objectName(), describe(title), describe(border));
        for (QWidget* other : controls) {
            if (other == box || other->isAncestorOf(box))
                continue;
            const QRect rect = coveredBy(other, window);
            if (rect.intersects(title.adjusted(-1, -1, 1, 1)))
                faults << QStringLiteral("%1 %2 touches %3's title %4")
                              .arg(other->objectName(), describe(rect), box->objectName(),
                                   describe(title));
        }
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    QCOMPARE(frames, 6);
}

// The send box and the work log give up height before the form scrolls,
// down to four lines; with room they keep their natural fourteen and nine.
void WindowFitTest::textBoxesKeepAtLeastFourLines()
{
    ShownBench bench(false);
    QStringList lines;
    for (const char* name : {"Text3", "Text4"}) {
        auto* box = bench.control<QPlainTextEdit>(name);
        const qreal line = lineHeight(box->font());
        const qreal shown =
            (box->viewport()->height() - 2 * box->document()->documentMargin()) / line;
        lines << QStringLiteral("%1 %2 lines").arg(QLatin1String(name)).arg(shown, 0, 'f', 1);
        QVERIFY2(shown >= 4, qPrintable(lines.last()));
        // A window shorter than the free area took nothing from the boxes.
        if (bench.window->frameGeometry().height() <
            bench.window->screen()->availableGeometry().height())
            QVERIFY2(shown >= (box->objectName() == u"Text3" ? 14 : 9), qPrintable(lines.last()));
        // The form scrolls only once the box is down to its four lines (the
        // layout may still draw it taller, beside a taller neighbour).
        const int fourLines =
            qCeil(4 * line + 2 * box->document()->documentMargin()) + 2 * box->frameWidth();
        if (bench.area()->verticalScrollBar()->isVisible())
            QVERIFY2(box->minimumHeight() <= fourLines + 1, qPrintable(lines.last()));
    }
    qInfo("%s", qPrintable(lines.join(u", ")));
}

// 添加命令头播放(自动) shows on two lines, broken before its bracket, and a
// reader hears it on one.
void WindowFitTest::longButtonCaptionBreaksBeforeItsBracket()
{
    ShownBench bench(false);
    auto* button = bench.control<QPushButton>("Command30");
    QCOMPARE(button->text().split(u'\n'), QStringList({u"添加命令头播放"_qs, u"(自动)"_qs}));
    QCOMPARE(button->accessibleName(), u"添加命令头播放(自动)"_qs);

    const QImage image = button->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    const QRect logical = buttonContents(button, QStyle::SE_PushButtonContents);
    const QRect contents(QPoint(qCeil(logical.left() * ratio), qCeil(logical.top() * ratio)),
                         QPoint(qFloor((logical.right() + 1) * ratio) - 1,
                                qFloor((logical.bottom() + 1) * ratio) - 1));
    const QColor text = button->palette().color(QPalette::ButtonText);
    const auto isInk = [&](int x, int y) {
        return qAbs(image.pixelColor(x, y).lightness() - text.lightness()) < 96;
    };
    // Rows of the contents rectangle that carry ink, and ink in the columns
    // just outside it, where a caption too wide for the button would run.
    QList<bool> inkRows(contents.height());
    int left = contents.right() + 1;
    int right = contents.left() - 1;
    for (int y = contents.top(); y <= contents.bottom(); ++y) {
        for (int x = contents.left() - 1; x <= contents.right() + 1; ++x) {
            if (!isInk(x, y))
                continue;
            inkRows[y - contents.top()] = true;
            left = qMin(left, x);
            right = qMax(right, x);
        }
    }
    int bands = 0;
    for (int i = 0; i < inkRows.size(); ++i)
        bands += inkRows[i] && (i == 0 || !inkRows[i - 1]);
    QCOMPARE(bands, 2);
    QVERIFY2(!inkRows.first() && !inkRows.last(), "the caption runs into the top or bottom");
    QVERIFY2(left >= contents.left() && right <= contents.right(),
             qPrintable(QStringLiteral("ink %1..%2 in %3..%4")
                            .arg(left)
                            .arg(right)
                            .arg(contents.left())
                            .arg(contents.right())));
}

// A larger desktop font while the bench runs: the window takes the layout's
// new size (or the free area) at once, still fixed.
void WindowFitTest::windowFitsAgainWhenTheFontChanges()
{
    ShownBench bench(false);
    const QSize before = bench.window->size();
    const QFont font = QApplication::font();
    QFont larger = font;
    larger.setPointSizeF(font.pointSizeF() * 1.3);
    QApplication::setFont(larger);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const QSize after = bench.window->size();
    const QRect area = bench.window->screen()->availableGeometry();
    QApplication::setFont(font);
    QVERIFY2(area.contains(bench.window->frameGeometry()), qPrintable(describe(after)));
    QCOMPARE(bench.window->minimumSize(), after);
    QVERIFY2(after.width() > before.width() ||
                 bench.window->frameGeometry().width() == area.width(),
             qPrintable(describe(before) + u" to "_s + describe(after)));
    QVERIFY2(after.height() > before.height() ||
                 bench.window->frameGeometry().height() == area.height(),
             qPrintable(describe(before) + u" to "_s + describe(after)));
}

QTEST_MAIN(WindowFitTest)
#include "windowfit_test.moc"
