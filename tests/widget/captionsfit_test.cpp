#include "bench/captionstyle.h"
#include "support/benchwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QtTest>

#include <optional>

namespace {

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

struct Caption {
    QString text;
    // The room the style gives it, in the control's coordinates.
    QRect room;
    bool wraps = false;
    // Where the style draws it when the style sizes that to the text.
    std::optional<QRect> drawnAt = std::nullopt;
};

// The rectangle the text needs, placed in `caption.room` as the styles place
// it: centred, each line as wide as its advances; a single line as tall as
// its glyphs, since a line's leading may be cut without harm.
QRect needed(const Caption& caption, const QFontMetrics& metrics)
{
    if (caption.drawnAt)
        return *caption.drawnAt;
    const int flags =
        Qt::AlignCenter | Qt::TextShowMnemonic | (caption.wraps ? Qt::TextWordWrap : 0);
    QRect rect = metrics.boundingRect(caption.room, flags, caption.text);
    if (rect.height() < 2 * metrics.height()) {
        const int ink = metrics.tightBoundingRect(caption.text).height();
        rect.setTop(caption.room.center().y() - ink / 2);
        rect.setHeight(ink);
    }
    return rect;
}

// Where the style puts a button's caption.
QRect buttonContents(const QAbstractButton* button, QStyle::SubElement element)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    return button->style()->subElementRect(element, &option, button);
}

// The texts a control shows and the room its style gives each; nothing for
// a control without a caption.
QList<Caption> captionsOf(QWidget* control)
{
    QStyle* style = control->style();
    if (auto* button = qobject_cast<QPushButton*>(control)) {
        // A button wraps its caption only under the window's caption style.
        return {{button->text(), buttonContents(button, QStyle::SE_PushButtonContents),
                 qobject_cast<const CaptionStyle*>(style) != nullptr}};
    }
    if (auto* check = qobject_cast<QCheckBox*>(control))
        return {{check->text(), buttonContents(check, QStyle::SE_CheckBoxContents)}};
    if (auto* radio = qobject_cast<QRadioButton*>(control))
        return {{radio->text(), buttonContents(radio, QStyle::SE_RadioButtonContents)}};
    if (auto* label = qobject_cast<QLabel*>(control))
        return {{label->text(), label->contentsRect(), label->wordWrap()}};
    if (auto* box = qobject_cast<QGroupBox*>(control)) {
        // The style sizes the title's rectangle to the text; it must stay in the frame.
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.subControls = QStyle::SC_GroupBoxLabel;
        const QRect title =
            style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
        return {{box->title(), box->rect(), false, title}};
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
            entries.append({combo->itemText(i), field});
        return entries;
    }
    return {};
}

} // namespace

// No caption or entry text of a control the operator sees is cut off.
class CaptionsFitTest : public QObject {
    Q_OBJECT
private slots:
    void everySeenCaptionFitsItsControl();
    void longButtonCaptionShowsWholeOnTwoLines();
};

void CaptionsFitTest::everySeenCaptionFitsItsControl()
{
    BenchWindow bench;
    Form1& window = *bench.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QStringList clipped;
    int checked = 0;
    for (QWidget* control : window.findChildren<QWidget*>()) {
        if (!isSeen(control, &window))
            continue;
        for (const Caption& caption : captionsOf(control)) {
            if (caption.text.isEmpty())
                continue;
            ++checked;
            const QRect need = needed(caption, control->fontMetrics());
            if (!caption.room.contains(need))
                clipped << QStringLiteral("%1 \"%2\": needs %3×%4, has %5×%6")
                               .arg(control->objectName(), caption.text)
                               .arg(need.width())
                               .arg(need.height())
                               .arg(caption.room.width())
                               .arg(caption.room.height());
        }
    }
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(u'\n')));
    // Every caption of the delivered window was looked at, not just a few.
    QVERIFY(checked > 40);
}

// What the operator sees of 添加命令头播放(自动): two lines of text, both clear
// of the button's edges.
void CaptionsFitTest::longButtonCaptionShowsWholeOnTwoLines()
{
    BenchWindow bench;
    bench.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(bench.window.get()));
    auto* button = bench.control<QPushButton>("Command30");
    QCOMPARE(button->text(), u"添加命令头播放(自动)"_qs);
    QCOMPARE(button->size(), QSize(73, 37));

    const QRect contents = buttonContents(button, QStyle::SE_PushButtonContents);
    const QImage image = button->grab().toImage();
    const QColor text = button->palette().color(QPalette::ButtonText);
    const auto isInk = [&](int x, int y) {
        const QColor pixel = image.pixelColor(x, y);
        return qAbs(pixel.lightness() - text.lightness()) < 96;
    };
    // Rows and columns of the contents rectangle that carry ink.
    QList<bool> inkRows(contents.height());
    int left = contents.right() + 1;
    int right = contents.left() - 1;
    for (int y = contents.top(); y <= contents.bottom(); ++y) {
        for (int x = contents.left(); x <= contents.right(); ++x) {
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
    // Text cut at the edge would run up to it.
    QVERIFY2(left > contents.left() && right < contents.right(),
             qPrintable(QStringLiteral("ink %1..%2 in %3..%4")
                            .arg(left)
                            .arg(right)
                            .arg(contents.left())
                            .arg(contents.right())));
}

QTEST_MAIN(CaptionsFitTest)
#include "captionsfit_test.moc"
