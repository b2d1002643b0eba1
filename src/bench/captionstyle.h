#pragma once

#include <QProxyStyle>

class QWidget;

namespace ork {

// The window's style with three changes, so that no caption is cut off:
// a button caption too wide for one line wraps onto the next where the
// button has room for it (as native buttons of this layout do), a closed
// combo box gives its entry text the empty space left of its arrow, and a
// frame's title sits one pixel higher, clear of the controls below it.
class CaptionStyle final : public QProxyStyle {
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;

    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette,
                      bool enabled, const QString& text,
                      QPalette::ColorRole textRole = QPalette::NoRole) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                         SubControl subControl, const QWidget* widget) const override;

    // Gives every button, combo box and frame of `window` this style; the
    // style is owned by the window.
    static void applyTo(QWidget* window);
};

} // namespace ork
