#include "bench/captionstyle.h"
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
#include <QStyle>
#include <QStyleOption>
#include <QtTest>

#include <cmath>
#include <optional>

// The desktop's font comes from the environment, as a desktop hands it to
// the application: ORK_TEST_DESKTOP_FONT="Family,points", with the only CJK
// font of the private fontconfig file matched by ORK_TEST_CJK_FONT. Without
// them the machine's own fonts are used.

namespace {

// A control of the layout: a child of the window or of one of its frames.
bool isControl(const QWidget* widget, const QWidget* window)
{
    const QWidget* parent = widget->parentWidget();
    return parent == window || qobject_cast<const QGroupBox*>(parent);
}

// Seen by the operator: shown, inside its container all the way up to the
// window, and not covered by another control.
bool isSeen(const QWidget* control, const QWidget* window)
{
    if (!control->isVisibleTo(window))
        return false;
    for (const QWidget* w = control; w != window; w = w->parentWidget()) {
        if (!w->parentWidget()->rect().contains(w->geometry()))
            return false;
    }
    const QPoint centre = control->mapTo(window, control->rect().center());
    const QWidget* top = window->childAt(centre);
    return top && (top == control || control->isAncestorOf(top));
}

QList<QWidget*> seenControls(QWidget* window)
{
    QList<QWidget*> seen;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (isControl(widget, window) && isSeen(widget, window))
            seen.append(widget);
    }
    return seen;
}

QRect inWindow(const QWidget* control, const QWidget* window)
{
    return QRect(control->mapTo(window, QPoint(0, 0)), control->size());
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
    if (auto* button = qobject_cast<QPushButton*>(control)) {
        const QRect room = buttonContents(button, QStyle::SE_PushButtonContents);
        // A button wraps its caption under the window's caption style where it has room.
        const bool wraps = qobject_cast<const ork::CaptionStyle*>(style) &&
                           room.height() >= 2 * button->fontMetrics().height();
        return {{button->text(), room, Qt::AlignCenter | (wraps ? Qt::TextWordWrap : 0)}};
    }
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

} // namespace

// No caption or entry text of a control the operator sees is cut off, no
// two of them overlap, and no frame title touches a control, under the
// desktop's font and at every scale.
class CaptionsFitTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void windowKeepsItsProportionsAndStaysFixed();
    void everySeenCaptionFitsItsControl();
    void seenControlsDoNotOverlap();
    void frameTitlesAreWholeAndClearOfControls();
    void longButtonCaptionShowsWholeOnTwoLines();

private:
    std::unique_ptr<BenchWindow> bench;
};

void CaptionsFitTest::initTestCase()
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
    qInfo("font %s, device pixel ratio %.2f", qPrintable(QApplication::font().toString()),
          qApp->devicePixelRatio());
}

void CaptionsFitTest::init()
{
    bench = std::make_unique<BenchWindow>();
    bench->window->show();
    QVERIFY(QTest::qWaitForWindowExposed(bench->window.get()));
}

void CaptionsFitTest::cleanup()
{
    bench.reset();
}

// The window grows with its font as a whole: same shape, same arrangement,
// and the operator still can't resize it.
void CaptionsFitTest::windowKeepsItsProportionsAndStaysFixed()
{
    const Form1& window = *bench->window;
    QCOMPARE(window.minimumSize(), window.maximumSize());
    QCOMPARE(window.size(), window.minimumSize());
    const double scale = window.width() / 796.0;
    qInfo("window %d×%d, scale %.3f", window.width(), window.height(), scale);
    QVERIFY2(scale >= 1.0, qPrintable(QString::number(scale)));
    QVERIFY(qAbs(window.height() - 635 * scale) <= 1.0);
    // A control keeps its place and size in proportion (to a pixel of rounding).
    const QRect combo5 = inWindow(bench->control("Combo5"), &window);
    QVERIFY2(qAbs(combo5.x() - 672 * scale) <= 1.0 && qAbs(combo5.width() - 97 * scale) <= 1.0 &&
                 qAbs(combo5.y() - 600 * scale) <= 1.0,
             qPrintable(describe(combo5)));
}

void CaptionsFitTest::everySeenCaptionFitsItsControl()
{
    QStringList clipped;
    int checked = 0;
    for (QWidget* control : seenControls(bench->window.get())) {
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
void CaptionsFitTest::seenControlsDoNotOverlap()
{
    const QWidget* window = bench->window.get();
    QList<QWidget*> controls = seenControls(bench->window.get());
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
void CaptionsFitTest::frameTitlesAreWholeAndClearOfControls()
{
    const QWidget* window = bench->window.get();
    const QList<QWidget*> controls = seenControls(bench->window.get());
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

// What the operator sees of 添加命令头播放(自动): two lines of text, both clear
// of the button's edges, at any device pixel ratio.
void CaptionsFitTest::longButtonCaptionShowsWholeOnTwoLines()
{
    auto* button = bench->control<QPushButton>("Command30");
    QCOMPARE(button->text(), u"添加命令头播放(自动)"_qs);

    const QImage image = button->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    QCOMPARE(ratio, button->devicePixelRatioF());
    // The contents rectangle in the image's pixels.
    const QRect logical = buttonContents(button, QStyle::SE_PushButtonContents);
    const QRect contents(QPoint(qCeil(logical.left() * ratio), qCeil(logical.top() * ratio)),
                         QPoint(qFloor((logical.right() + 1) * ratio) - 1,
                                qFloor((logical.bottom() + 1) * ratio) - 1));
    const QColor text = button->palette().color(QPalette::ButtonText);
    const auto isInk = [&](int x, int y) {
        const QColor pixel = image.pixelColor(x, y);
        return qAbs(pixel.lightness() - text.lightness()) < 96;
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

QTEST_MAIN(CaptionsFitTest)
#include "captionsfit_test.moc"
