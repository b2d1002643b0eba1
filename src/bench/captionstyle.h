#pragma once

#include <QProxyStyle>

class QWidget;

// The window's style with two changes, so that no caption is cut off:
// a button caption too wide for one line wraps onto the next where the
// button has room for it (as native buttons of this layout do), and a
// closed combo box gives its entry text the empty space left of its arrow.
class CaptionStyle final : public QProxyStyle {
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;

    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette,
                      bool enabled, const QString& text,
                      QPalette::ColorRole textRole = QPalette::NoRole) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                         SubControl subControl, const QWidget* widget) const override;

    // Gives every button and combo box of `window` this style; the style is
    // owned by the window.
    static void applyTo(QWidget* window);
};
