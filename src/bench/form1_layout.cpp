#include "bench/form1.h"

#include "bench/windowfit.h"
#include "ui_Form1.h"

#include <QComboBox>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTextLayout>
#include <QWindow>

#include <algorithm>

namespace ork {

namespace {

// The start-up place, 630, 855 twips from the screen's corner.
constexpr QPoint startPosition(42, 57);

// Heights in lines of text: the send box's and the work log's natural
// heights and the least they give up to before the form scrolls, and the
// hex box's one height.
constexpr int sendBoxLines = 14;
constexpr int workLogLines = 9;
constexpr int leastLines = 4;
constexpr int hexBoxLines = 3;

// A line as the boxes draw it: Chinese comes from a fallback font whose
// lines are often taller than the desktop font's own.
int lineHeight(const QFont& font)
{
    QTextLayout layout(QStringLiteral("汉Ag"), font);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    return qCeil(line.height());
}

// Gives a box a least height; its frame's layout takes it in at once, so
// the form's size reads the new height.
void setLeastHeight(QPlainTextEdit* box, int height)
{
    box->setMinimumHeight(height);
    box->parentWidget()->layout()->activate();
}

int boxHeight(const QPlainTextEdit* box, int lines)
{
    return lines * lineHeight(box->font()) + 2 * qCeil(box->document()->documentMargin()) +
           2 * box->frameWidth();
}

// A closed list box as wide as its widest entry needs: the style's size for
// it leaves the entry's field a few pixels short of the text (Fusion).
void fitToEntries(QComboBox* combo)
{
    combo->setMinimumWidth(0);
    int widest = 0;
    // A last glyph's ink may reach a pixel past its advance at a fractional scale.
    for (int i = 0; i < combo->count(); ++i)
        widest = std::max(widest, combo->fontMetrics().horizontalAdvance(combo->itemText(i)) + 1);
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.rect = QRect(QPoint(0, 0), combo->minimumSizeHint());
    const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                       QStyle::SC_ComboBoxEditField, combo);
    if (field.width() < widest)
        combo->setMinimumWidth(option.rect.width() + widest - field.width());
}

// Tells when the form's layout changes (a control shown or hidden, a font).
class LayoutWatch final : public QObject {
public:
    LayoutWatch(QObject* parent, std::function<void()> changed)
        : QObject(parent), changed_(std::move(changed))
    {
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest)
            changed_();
        return false;
    }

private:
    std::function<void()> changed_;
};

} // namespace

void Form1::setUpLayout()
{
    // The fit itself changes the boxes' heights; only a change it did not
    // make (a control shown, a font) asks for another.
    ui->formContents->installEventFilter(new LayoutWatch(this, [this] {
        if (ui->formContents->minimumSizeHint() != fittedForm_)
            fitSoon();
    }));
    fitToScreen();
    move(startPosition);
}

void Form1::fitToScreen()
{
    for (QComboBox* combo :
         {static_cast<QComboBox*>(ui->Combo1), ui->Combo2, ui->Combo4, ui->Combo5})
        fitToEntries(combo);
    setLeastHeight(ui->Text5, boxHeight(ui->Text5, hexBoxLines));
    const std::array<QPlainTextEdit*, 2> boxes{ui->Text3, ui->Text4};
    const std::array<int, 2> natural{boxHeight(ui->Text3, sendBoxLines),
                                     boxHeight(ui->Text4, workLogLines)};
    const std::array<int, 2> giveUp{natural[0] - boxHeight(ui->Text3, leastLines),
                                    natural[1] - boxHeight(ui->Text4, leastLines)};
    const auto measure = [&](std::array<int, 2> cuts) {
        for (size_t i = 0; i < boxes.size(); ++i)
            setLeastHeight(boxes[i], natural[i] - cuts[i]);
        // The nested layouts (the row of buttons) keep their controls' sizes
        // from before they were polished until they are taken in again: the
        // window has the size it shows with from the start. (A window that
        // changes its size while the window manager places it may be placed
        // where that likes.)
        ui->formLayout->invalidate();
        ui->formLayout->activate();
        return ui->formContents->minimumSizeHint();
    };

    // The border and title bar are known once the window manager has framed
    // the window; the window fits again when they change (fitIfFramedAnew).
    fittedFrame_ = isVisible() ? frameGeometry().size() - size() : QSize(0, 0);
    const QSize room = screen()->availableGeometry().size() - fittedFrame_;
    const WindowFit fit = fitWindow(
        measure, giveUp, room,
        ui->formArea->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ui->formArea));
    fittedForm_ = measure(fit.cuts);
    setFixedSize(fit.size);
}

void Form1::fitSoon()
{
    if (std::exchange(fitQueued_, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            fitQueued_ = false;
            fitToScreen();
            // Moved only where it left the screen's free area (a larger
            // font): a move while the window manager places a new window
            // makes it choose a place of its own.
            if (isVisible() && !screen()->availableGeometry().contains(frameGeometry()))
                placeOnScreen(pos());
        },
        Qt::QueuedConnection);
}

void Form1::placeOnScreen(QPoint wanted)
{
    const QRect area = screen()->availableGeometry();
    const QSize outer = frameGeometry().size();
    if (!area.contains(QRect(wanted, outer)))
        wanted = QPoint(std::clamp(wanted.x(), area.left(),
                                   std::max(area.left(), area.right() + 1 - outer.width())),
                        std::clamp(wanted.y(), area.top(),
                                   std::max(area.top(), area.bottom() + 1 - outer.height())));
    move(wanted);
}

void Form1::followScreen(QScreen* screen)
{
    disconnect(screenGeometryWatch_);
    disconnect(screenDpiWatch_);
    if (screen) {
        screenGeometryWatch_ =
            connect(screen, &QScreen::availableGeometryChanged, this, &Form1::fitSoon);
        screenDpiWatch_ =
            connect(screen, &QScreen::logicalDotsPerInchChanged, this, &Form1::fitSoon);
    }
    fitSoon();
}

void Form1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (std::exchange(placed_, true))
        return;
    fitToScreen();
    placeOnScreen(startPosition);
    if (QWindow* window = windowHandle(); window && !screenGeometryWatch_) {
        connect(window, &QWindow::screenChanged, this, &Form1::followScreen);
        followScreen(window->screen());
    }
}

void Form1::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    fitIfFramedAnew();
}

void Form1::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fitSoon();
    // A window manager may tell the frame's size only after the window was
    // placed in it; by the time it makes the window active it has.
    if (event->type() == QEvent::ActivationChange)
        fitIfFramedAnew();
}

void Form1::fitIfFramedAnew()
{
    if (isVisible() && frameGeometry().size() - size() != fittedFrame_)
        fitSoon();
}

} // namespace ork
