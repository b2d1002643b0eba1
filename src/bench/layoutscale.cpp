#include "bench/layoutscale.h"

#include <QFont>
#include <QGroupBox>
#include <QTextLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace ork {

namespace {

// The design font: 9 pt at 96 dpi, a Chinese character 12 pixels wide, a
// line with Chinese in it 15 pixels high, and this sample of the captions'
// Latin letters and digits as wide as in DejaVu Sans with WenQuanYi Micro
// Hei, the fonts the layout was fitted to (161 pixels, and room for hinting).
constexpr double designCharacterWidth = 12;
constexpr double designLineHeight = 15;
constexpr double designSampleWidth = 164;
constexpr char16_t sampleText[] = u"Unicode小头 波特率115200";

struct Extent {
    double width = 0;
    double height = 0;
};

// As the captions are drawn: with the fallback fonts that draw the Chinese.
Extent extentOf(QStringView text, const QFont& font)
{
    QTextLayout layout(text.toString(), font);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    return {line.naturalTextWidth(), line.height()};
}

int scaled(int coordinate, double scale)
{
    return int(std::lround(coordinate * scale));
}

} // namespace

double layoutScale(const QFont& font)
{
    const Extent character = extentOf(u"汉", font);
    const Extent sample = extentOf(sampleText, font);
    return std::max({1.0, character.width / designCharacterWidth, sample.height / designLineHeight,
                     sample.width / designSampleWidth});
}

void scaleLayout(QWidget* window, double scale)
{
    const QSize design = window->size();
    for (QWidget* control : window->findChildren<QWidget*>()) {
        const QWidget* container = control->parentWidget();
        if (container != window && !qobject_cast<const QGroupBox*>(container))
            continue;
        // Edges, not sizes, are scaled, so controls that meet still meet.
        const QRect g = control->geometry();
        const int left = scaled(g.left(), scale);
        const int top = scaled(g.top(), scale);
        control->setGeometry(left, top, scaled(g.left() + g.width(), scale) - left,
                             scaled(g.top() + g.height(), scale) - top);
    }
    window->setMinimumSize(0, 0);
    window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    window->setFixedSize(scaled(design.width(), scale), scaled(design.height(), scale));
}

} // namespace ork
