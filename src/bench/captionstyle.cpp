#include "bench/captionstyle.h"

#include <QComboBox>
#include <QGroupBox>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionComboBox>

namespace ork {

namespace {

// Fusion leaves 9 pixels between a closed box's text and its arrow; this
// many of them go to the text, enough for "波特率115200" in its 1575-twip box.
constexpr int comboTextGain = 4;

} // namespace

void CaptionStyle::drawItemText(QPainter* painter, const QRect& rect, int flags,
                                const QPalette& palette, bool enabled, const QString& text,
                                QPalette::ColorRole textRole) const
{
    // Wrapping changes nothing for a caption that fits its line, and only a
    // rectangle with room for a second line gets one.
    if (rect.height() >= 2 * painter->fontMetrics().height())
        flags |= Qt::TextWordWrap;
    QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, textRole);
}

QRect CaptionStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                   SubControl subControl, const QWidget* widget) const
{
    QRect rect = QProxyStyle::subControlRect(control, option, subControl, widget);
    // The frame's contents begin close under its title: the title takes the
    // top row, which Fusion leaves empty, so that its ink stays clear of them.
    if (control == CC_GroupBox && subControl == SC_GroupBoxLabel && rect.top() > option->rect.top())
        rect.translate(0, -1);
    if (control == CC_ComboBox && subControl == SC_ComboBoxEditField) {
        const auto* box = qstyleoption_cast<const QStyleOptionComboBox*>(option);
        if (box && !box->editable &&
            baseStyle()->name().compare(u"fusion", Qt::CaseInsensitive) == 0) {
            if (box->direction == Qt::RightToLeft)
                rect.setLeft(rect.left() - comboTextGain);
            else
                rect.setRight(rect.right() + comboTextGain);
        }
    }
    return rect;
}

void CaptionStyle::applyTo(QWidget* window)
{
    auto* style = new CaptionStyle;
    style->setParent(window);
    for (QPushButton* button : window->findChildren<QPushButton*>())
        button->setStyle(style);
    for (QComboBox* combo : window->findChildren<QComboBox*>())
        combo->setStyle(style);
    for (QGroupBox* frame : window->findChildren<QGroupBox*>())
        frame->setStyle(style);
}

} // namespace ork
