/*
 * Shows and edits plain text while laying out only the lines it has to measure or draw. The text
 * is in text_, layouts_ keeps a QTextLayout for some of its lines, and a Row names one wrapped row
 * of a line, top_ being the first one in view. Keys, mouse and input methods end in setCaret for a
 * move and in replaceSelection for a change, which passes through edited. Whatever alters text,
 * width, font or preedit text must drop the layouts it touches before anything is measured again.
 */
#include "bench/compacttextbox.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <iterator>

using ork::TextPoint;

namespace {

// The blank Qt's own text boxes leave around their text.
constexpr qreal textMargin = 4;
// Laid-out lines kept, by count and by characters (a laid-out character
// costs many times its stored byte); those far from the one asked for go first.
constexpr size_t layoutsKept = 64;
constexpr qsizetype layoutCharactersKept = 64 * 1024;
constexpr qsizetype layoutsKeptAround = 16;

enum class Move {
    NextCharacter,
    PreviousCharacter,
    NextWord,
    PreviousWord,
    NextRow,
    PreviousRow,
    NextPage,
    PreviousPage,
    RowStart,
    RowEnd,
    TextStart,
    TextEnd
};

struct KeyMove {
    QKeySequence::StandardKey key;
    Move move;
    bool select;
};

// The first entry that matches the key event wins. Each move stands here twice, plain and with
// selection, and event() also reads the table to claim these keys from shortcuts.
const KeyMove keyMoves[] = {
    {QKeySequence::MoveToNextChar, Move::NextCharacter, false},
    {QKeySequence::SelectNextChar, Move::NextCharacter, true},
    {QKeySequence::MoveToPreviousChar, Move::PreviousCharacter, false},
    {QKeySequence::SelectPreviousChar, Move::PreviousCharacter, true},
    {QKeySequence::MoveToNextWord, Move::NextWord, false},
    {QKeySequence::SelectNextWord, Move::NextWord, true},
    {QKeySequence::MoveToPreviousWord, Move::PreviousWord, false},
    {QKeySequence::SelectPreviousWord, Move::PreviousWord, true},
    {QKeySequence::MoveToNextLine, Move::NextRow, false},
    {QKeySequence::SelectNextLine, Move::NextRow, true},
    {QKeySequence::MoveToPreviousLine, Move::PreviousRow, false},
    {QKeySequence::SelectPreviousLine, Move::PreviousRow, true},
    {QKeySequence::MoveToNextPage, Move::NextPage, false},
    {QKeySequence::SelectNextPage, Move::NextPage, true},
    {QKeySequence::MoveToPreviousPage, Move::PreviousPage, false},
    {QKeySequence::SelectPreviousPage, Move::PreviousPage, true},
    {QKeySequence::MoveToStartOfLine, Move::RowStart, false},
    {QKeySequence::SelectStartOfLine, Move::RowStart, true},
    {QKeySequence::MoveToEndOfLine, Move::RowEnd, false},
    {QKeySequence::SelectEndOfLine, Move::RowEnd, true},
    {QKeySequence::MoveToStartOfDocument, Move::TextStart, false},
    {QKeySequence::SelectStartOfDocument, Move::TextStart, true},
    {QKeySequence::MoveToEndOfDocument, Move::TextEnd, false},
    {QKeySequence::SelectEndOfDocument, Move::TextEnd, true},
};

// The standard keys that editByKey acts on. A key added there must be added here too, or a window
// shortcut can take it first; Backspace and typed text are tested apart.
const QKeySequence::StandardKey editKeys[] = {QKeySequence::SelectAll,
                                              QKeySequence::Copy,
                                              QKeySequence::Cut,
                                              QKeySequence::Paste,
                                              QKeySequence::Delete,
                                              QKeySequence::DeleteStartOfWord,
                                              QKeySequence::DeleteEndOfWord,
                                              QKeySequence::InsertParagraphSeparator,
                                              QKeySequence::InsertLineSeparator};

// What Qt's own text boxes take as typed: besides printable characters also
// joiners and direction marks, private-use characters, and a character
// outside the basic plane, which arrives as a surrogate pair.
bool isTypedText(const QKeyEvent* event)
{
    const QString typed = event->text();
    if (typed.isEmpty())
        return false;
    // Control characters, such as those a Ctrl combination can carry, fail all of these tests and
    // are not inserted. A high surrogate counts only with its low half behind it.
    const QChar first = typed.front();
    return first.isPrint() || first.category() == QChar::Other_Format ||
           first.category() == QChar::Other_PrivateUse ||
           (first.isHighSurrogate() && typed.size() > 1 && typed.at(1).isLowSurrogate());
}

// Shift and the keypad flag make no difference. Backspace with Ctrl or Alt is refused here, so
// that it can still match a standard key such as DeleteStartOfWord.
bool isBackspace(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Backspace &&
           !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
}

// Typed and pasted line breaks become the box's one kind, as in any text box.
QString withPlainLineBreaks(QStringView text)
{
    QString plain = text.toString();
    // The pair goes first: taken one by one, the two characters of "a\r\nb" would become two line
    // breaks instead of one.
    plain.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    for (QChar& c : plain) {
        if (c == QLatin1Char('\r') || c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = QLatin1Char('\n');
    }
    return plain;
}

} // namespace

CompactTextBox::CompactTextBox(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    // The bar counts lines; its arrows and page clicks step rows, so that a
    // long wrapped line can be read through.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int action) {
        const int rows = action == QAbstractSlider::SliderSingleStepAdd   ? 1
                         : action == QAbstractSlider::SliderSingleStepSub ? -1
                         : action == QAbstractSlider::SliderPageStepAdd   ? visibleRows()
                         : action == QAbstractSlider::SliderPageStepSub   ? -visibleRows()
                                                                          : 0;
        // Dragging and jumps to either end give 0 rows and reach the view through scrollContentsBy
        // instead.
        if (rows == 0)
            return;
        scrollByRows(rows);
        // Qt has already moved the slider position for this action but takes it over as the value
        // only after the signal. Setting it back to the value scrollByRows left keeps the bar from
        // adding its own step.
        verticalScrollBar()->setSliderPosition(verticalScrollBar()->value());
    });
    updateScrollBar();
}

CompactTextBox::~CompactTextBox() = default;

// ---- Layout of the lines in view

qreal CompactTextBox::textWidth() const
{
    // At least 1, so that rows get a positive width even in a viewport narrower than its margins.
    return qMax(qreal(1), viewport()->width() - 2 * textMargin);
}

qreal CompactTextBox::textHeight() const
{
    return viewport()->height() - 2 * textMargin;
}

// Returns the line's layout from the cache, or makes it now. The cache owns it, and a call for
// another line may drop it, so the pointer must not be held across such a call.
QTextLayout* CompactTextBox::layoutOf(qsizetype line) const
{
    if (const auto found = layouts_.find(line); found != layouts_.end())
        return found->second.get();
    const auto cachedCharacters = [this] {
        qsizetype characters = 0;
        for (const auto& entry : layouts_)
            characters += entry.second->text().size();
        return characters;
    };
    const qsizetype characters = text_.lineLength(line);
    // Both limits are soft: only lines far from the one asked for are dropped, so the near ones
    // stay even if together they exceed the character limit.
    if (layouts_.size() >= layoutsKept || cachedCharacters() + characters > layoutCharactersKept) {
        std::erase_if(layouts_, [line](const auto& entry) {
            return qAbs(entry.first - line) > layoutsKeptAround;
        });
    }
    auto layout = std::make_unique<QTextLayout>(text_.line(line), font(), viewport());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    // The preedit text is laid out in the caret's line but is not part of text_. The cached layout
    // of that line is therefore stale as soon as the caret or the preedit text changes.
    if (!preedit_.isEmpty() && line == caret_.line)
        layout->setPreeditArea(int(caret_.column), preedit_);
    layout->beginLayout();
    qreal y = 0;
    // Rows are stacked from y 0, so their positions count from the top of the line, not of the
    // view. An empty line still gets one row, which the callers that take the last row rely on.
    for (QTextLine row = layout->createLine(); row.isValid(); row = layout->createLine()) {
        row.setLineWidth(textWidth());
        row.setPosition(QPointF(0, y));
        y += row.height();
    }
    layout->endLayout();
    return layouts_.emplace(line, std::move(layout)).first->second.get();
}

void CompactTextBox::forgetLayoutsFrom(qsizetype line)
{
    // The map is ordered by line number, so the layouts of earlier lines stay usable.
    layouts_.erase(layouts_.lower_bound(line), layouts_.end());
}

qreal CompactTextBox::heightOf(qsizetype line) const
{
    const QTextLayout* layout = layoutOf(line);
    const QTextLine last = layout->lineAt(layout->lineCount() - 1);
    return last.y() + last.height();
}

int CompactTextBox::rowCount(qsizetype line) const
{
    return layoutOf(line)->lineCount();
}

qreal CompactTextBox::rowTop(Row row) const
{
    return layoutOf(row.line)->lineAt(row.row).y();
}

qreal CompactTextBox::rowHeight(Row row) const
{
    return layoutOf(row.line)->lineAt(row.row).height();
}

int CompactTextBox::rowOf(TextPoint point) const
{
    const QTextLayout* layout = layoutOf(point.line);
    // A column at a wrap belongs to the row that starts there, not to the one that ends there.
    const QTextLine row = layout->lineForTextPosition(int(point.column));
    return row.isValid() ? row.lineNumber() : layout->lineCount() - 1;
}

CompactTextBox::Row CompactTextBox::nextRow(Row row, int steps) const
{
    for (; steps > 0; --steps) {
        if (row.row + 1 < rowCount(row.line))
            ++row.row;
        else if (row.line + 1 < text_.lineCount())
            row = {row.line + 1, 0};
        else
            break;
    }
    for (; steps < 0; ++steps) {
        if (row.row > 0)
            --row.row;
        else if (row.line > 0)
            row = {row.line - 1, rowCount(row.line - 1) - 1};
        else
            break;
    }
    return row;
}

// Climbs from the bottom row while one more whole row still fits. With 100 pixels and rows of 18,
// five rows use 90 and a sixth would need 108, so the result is four rows above the bottom. A
// bottom row taller than the view is its own top.
CompactTextBox::Row CompactTextBox::topForBottomRow(Row bottom) const
{
    Row top = bottom;
    qreal used = rowHeight(bottom);
    for (;;) {
        const Row above = nextRow(top, -1);
        if (above == top || used + rowHeight(above) > textHeight())
            return top;
        used += rowHeight(above);
        top = above;
    }
}

// The furthest the view may scroll. Only the lines that fill the last view are laid out for it,
// not the whole text.
CompactTextBox::Row CompactTextBox::lastTop() const
{
    const qsizetype lastLine = text_.lineCount() - 1;
    return topForBottomRow({lastLine, rowCount(lastLine) - 1});
}

int CompactTextBox::visibleRows() const
{
    // An estimate from the font's line spacing, used for page steps; real rows can be taller when
    // other fonts step in. It is at least 1, so that a page step always moves.
    const qreal lineSpacing = QFontMetricsF(font(), viewport()).lineSpacing();
    return qMax(1, int(textHeight() / lineSpacing));
}

TextPoint CompactTextBox::pointAt(QPointF position, QTextLine::CursorPosition hit) const
{
    // A pointer above or below the viewport counts as on its edge, which dragging relies on. Below
    // the last line of text the walk ends at the last row.
    const qreal y = qBound(qreal(0), position.y(), qreal(qMax(0, viewport()->height() - 1)));
    Row row = top_;
    qreal rowY = textMargin;
    for (;;) {
        const qreal height = rowHeight(row);
        const Row next = nextRow(row, 1);
        if (y < rowY + height || next == row)
            break;
        rowY += height;
        row = next;
    }
    const QTextLine hitRow = layoutOf(row.line)->lineAt(row.row);
    return {row.line, hitRow.xToCursor(position.x() - textMargin, hit)};
}

// Where the caret stands in its line's layout, which holds any preedit text.
int CompactTextBox::caretInLayout() const
{
    return int(caret_.column) + (preedit_.isEmpty() ? 0 : preeditCaret_);
}

// ---- Scrolling

void CompactTextBox::updateScrollBar()
{
    // Text that has shrunk or a view that has grown can leave top_ beyond the last possible view,
    // so it is pulled back first.
    const Row last = lastTop();
    if (top_ > last)
        top_ = last;
    // The bar counts lines. When the last view starts inside a line, one step
    // more stands for it, so that the bar is at its end only when the view is.
    const int maximum = int(last.line) + (last.row > 0 ? 1 : 0);
    // Setting the range or the value calls scrollContentsBy, which would take the line number for
    // the whole position: a view starting at {12, 3} would jump to {12, 0}.
    updatingScrollBar_ = true;
    verticalScrollBar()->setRange(0, maximum);
    verticalScrollBar()->setPageStep(visibleRows());
    // If the last view starts at {40, 2}, the maximum is 41: a view from {40, 1} shows as 40, and
    // only the last view as 41.
    verticalScrollBar()->setValue(top_ >= last ? maximum : int(top_.line));
    updatingScrollBar_ = false;
}

void CompactTextBox::setTop(Row top)
{
    top_ = top;
    updateScrollBar();
    viewport()->update();
}

void CompactTextBox::scrollByRows(int rows)
{
    setTop(nextRow(top_, rows));
}

void CompactTextBox::scrollContentsBy(int, int)
{
    if (updatingScrollBar_)
        return;
    const QScrollBar* bar = verticalScrollBar();
    // A value names a line, so the view starts at that line's first row. The maximum may be the
    // extra step rather than a line, and is therefore turned into the last view.
    top_ = bar->value() >= bar->maximum() ? lastTop() : Row{bar->value(), 0};
    viewport()->update();
}

// Scrolls as little as it can: a caret above the view becomes its first row, one below becomes its
// last row, and one on a fully visible row moves nothing. A row cut off at the bottom counts as
// below.
void CompactTextBox::ensureCaretVisible()
{
    const Row caretRow{caret_.line, rowOf(caret_)};
    if (caretRow < top_) {
        setTop(caretRow);
        return;
    }
    qreal used = 0;
    for (Row row = top_;;) {
        used += rowHeight(row);
        if (used > textHeight())
            break;
        if (row == caretRow)
            return;
        const Row next = nextRow(row, 1);
        if (next == row)
            return;
        row = next;
    }
    setTop(topForBottomRow(caretRow));
}

// In viewport coordinates, and empty when the caret's line starts above or lies outside the view.
// The walk gives up once it is past the bottom, so a distant caret does not cause every line up to
// it to be laid out.
QRect CompactTextBox::caretRect() const
{
    if (caret_.line < top_.line)
        return {};
    qreal y = textMargin - rowTop(top_);
    for (qsizetype line = top_.line; line < caret_.line; ++line) {
        y += heightOf(line);
        if (y > viewport()->height())
            return {};
    }
    const QTextLayout* layout = layoutOf(caret_.line);
    const int position = caretInLayout();
    QTextLine row = layout->lineForTextPosition(position);
    if (!row.isValid())
        row = layout->lineAt(layout->lineCount() - 1);
    const QRectF rect(textMargin + row.cursorToX(position), y + row.y(), 1, row.height());
    if (rect.bottom() < 0 || rect.top() > viewport()->height())
        return {};
    return rect.toAlignedRect();
}

// ---- Text and caret

void CompactTextBox::appendText(QStringView text)
{
    // Taken before the append, since the new text may continue the last line, whose layout must
    // then go too. The caret stays where it is.
    const qsizetype lastLine = text_.lineCount() - 1;
    text_.append(text);
    edited(lastLine);
}

void CompactTextBox::clear()
{
    text_.clear();
    layouts_.clear();
    // The points and the view still name lines of the old text, so they are reset before edited()
    // measures anything.
    caret_ = anchor_ = {};
    top_ = {};
    preedit_.clear();
    edited(0);
    caretMoved();
}

// To be called after every change of text_, with the first line that changed. It brings the view
// back inside the text but leaves the caret alone, so a caller that can shorten the text must set
// the caret itself.
void CompactTextBox::edited(qsizetype fromLine)
{
    forgetLayoutsFrom(fromLine);
    if (top_.line >= text_.lineCount())
        top_ = {text_.lineCount() - 1, 0};
    // The first line in view may wrap into fewer rows than before; its new layout is made here to
    // find out.
    top_.row = qMin(top_.row, rowCount(top_.line) - 1);
    updateScrollBar();
    viewport()->update();
}

void CompactTextBox::setCaret(TextPoint point, bool keepSelection)
{
    // That layout has the preedit text built in at the old caret, so it is dropped while caret_
    // still names its line.
    if (!preedit_.isEmpty())
        layouts_.erase(caret_.line);
    caret_ = text_.clamped(point);
    if (!keepSelection)
        anchor_ = caret_;
    // A negative value means that no x is remembered; the next vertical move then takes it from
    // the caret.
    preferredX_ = -1;
    ensureCaretVisible();
    caretMoved();
}

void CompactTextBox::moveCaretToEnd()
{
    setCaret(text_.end());
}

void CompactTextBox::caretMoved()
{
    if (hasFocus()) {
        // Shown at once and timed anew, so that the caret does not vanish while it moves. The
        // flash time covers one full cycle: at 1000 ms the caret changes every 500.
        caretShown_ = true;
        if (const int flash = QApplication::cursorFlashTime(); flash > 0)
            caretBlink_.start(flash / 2, this);
        QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
    }
    viewport()->update();
}

QString CompactTextBox::selectedText() const
{
    return text_.text(anchor_, caret_);
}

void CompactTextBox::replaceSelection(QStringView text)
{
    // The way in for typing, deleting, cutting and pasting. Without a selection both points are
    // equal and the text is inserted; an empty text deletes. The first line must be read before
    // the points are overwritten.
    const qsizetype firstLine = qMin(anchor_, caret_).line;
    caret_ = anchor_ = text_.replace(anchor_, caret_, text);
    preferredX_ = -1;
    // The stale layouts have to go before ensureCaretVisible measures rows.
    edited(firstLine);
    ensureCaretVisible();
    caretMoved();
}

void CompactTextBox::insertText(QStringView text)
{
    replaceSelection(withPlainLineBreaks(text));
}

void CompactTextBox::selectAll()
{
    // Does not go through setCaret, so the view stays where it is instead of jumping to the end of
    // the text.
    anchor_ = {};
    caret_ = text_.end();
    preferredX_ = -1;
    caretMoved();
    publishSelection();
}

void CompactTextBox::copy() const
{
    if (hasSelection())
        QGuiApplication::clipboard()->setText(selectedText());
}

void CompactTextBox::cut()
{
    if (!hasSelection())
        return;
    copy();
    replaceSelection({});
}

void CompactTextBox::paste()
{
    const QString pasted = QGuiApplication::clipboard()->text();
    if (!pasted.isEmpty())
        insertText(pasted);
}

void CompactTextBox::publishSelection() const
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // The selection clipboard exists on some platforms only. An empty selection leaves what was
    // last published there.
    if (hasSelection() && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

// ---- Caret movement

TextPoint CompactTextBox::nextPosition(TextPoint point, bool byWord) const
{
    // Within a line the layout decides, so a combined character is passed as one. The line break
    // counts as one position, by word too, and at the end of the text the point comes back
    // unchanged.
    if (point.column < text_.lineLength(point.line)) {
        const auto mode = byWord ? QTextLayout::SkipWords : QTextLayout::SkipCharacters;
        return {point.line, layoutOf(point.line)->nextCursorPosition(int(point.column), mode)};
    }
    if (point.line + 1 < text_.lineCount())
        return {point.line + 1, 0};
    return point;
}

TextPoint CompactTextBox::previousPosition(TextPoint point, bool byWord) const
{
    if (point.column > 0) {
        const auto mode = byWord ? QTextLayout::SkipWords : QTextLayout::SkipCharacters;
        return {point.line, layoutOf(point.line)->previousCursorPosition(int(point.column), mode)};
    }
    if (point.line > 0)
        return {point.line - 1, text_.lineLength(point.line - 1)};
    return point;
}

TextPoint CompactTextBox::verticalMove(TextPoint point, int rows)
{
    const Row from{point.line, rowOf(point)};
    // The x is kept over a run of vertical moves: a caret at x 200 that passes a short row returns
    // to 200 on the next long one.
    if (preferredX_ < 0)
        preferredX_ = layoutOf(from.line)->lineAt(from.row).cursorToX(int(point.column));
    const Row to = nextRow(from, rows);
    // No row that way: up goes to the start of the first row, down to the end of the last. A page
    // move that runs out part of the way still lands on the outermost row.
    if (to == from)
        return rows < 0 ? TextPoint{point.line, rowStart(point).column} : rowEnd(point);
    return {to.line, layoutOf(to.line)->lineAt(to.row).xToCursor(preferredX_)};
}

TextPoint CompactTextBox::rowStart(TextPoint point) const
{
    const QTextLine row = layoutOf(point.line)->lineAt(rowOf(point));
    return {point.line, row.textStart()};
}

TextPoint CompactTextBox::rowEnd(TextPoint point) const
{
    const QTextLayout* layout = layoutOf(point.line);
    const QTextLine row = layout->lineAt(rowOf(point));
    // For "ab cd" wrapped after the blank, row 0 starts at 0 with length 3. Column 3 would already
    // belong to row 1, so the result is 2.
    qsizetype end = row.textStart() + row.textLength();
    // A row wrapped at a blank ends before it, not at the next row.
    if (row.lineNumber() + 1 < layout->lineCount() && end > row.textStart() &&
        layout->text().at(end - 1).isSpace())
        --end;
    return {point.line, end};
}

bool CompactTextBox::moveCaretByKey(QKeyEvent* event)
{
    const auto found = std::find_if(std::begin(keyMoves), std::end(keyMoves),
                                    [event](const KeyMove& m) { return event->matches(m.key); });
    if (found == std::end(keyMoves))
        return false;
    const TextPoint start = qMin(anchor_, caret_);
    const TextPoint end = qMax(anchor_, caret_);
    const qreal keptX = preferredX_;
    TextPoint target = caret_;
    switch (found->move) {
    case Move::NextCharacter:
        // Without Shift a character key only gives up the selection: with columns 3 to 8 selected,
        // right goes to 8 and left to 3.
        target = hasSelection() && !found->select ? end : nextPosition(caret_, false);
        break;
    case Move::PreviousCharacter:
        target = hasSelection() && !found->select ? start : previousPosition(caret_, false);
        break;
    case Move::NextWord:
        target = nextPosition(caret_, true);
        break;
    case Move::PreviousWord:
        target = previousPosition(caret_, true);
        break;
    case Move::NextRow:
        target = verticalMove(caret_, 1);
        break;
    case Move::PreviousRow:
        target = verticalMove(caret_, -1);
        break;
    case Move::NextPage:
        // The target is found before the view moves by the same number of rows, so the caret keeps
        // its height in the view where the text allows it.
        target = verticalMove(caret_, visibleRows());
        scrollByRows(visibleRows());
        break;
    case Move::PreviousPage:
        target = verticalMove(caret_, -visibleRows());
        scrollByRows(-visibleRows());
        break;
    case Move::RowStart:
        target = rowStart(caret_);
        break;
    case Move::RowEnd:
        target = rowEnd(caret_);
        break;
    case Move::TextStart:
        target = {};
        break;
    case Move::TextEnd:
        target = text_.end();
        break;
    }
    const bool vertical = found->move == Move::NextRow || found->move == Move::PreviousRow ||
                          found->move == Move::NextPage || found->move == Move::PreviousPage;
    // setCaret forgets the remembered x, so it is worked out before that call and put back after
    // it. Any other move leaves it forgotten.
    const qreal rememberedX = vertical ? (keptX >= 0 ? keptX : preferredX_) : -1;
    setCaret(target, found->select);
    preferredX_ = rememberedX;
    if (found->select)
        publishSelection();
    return true;
}

bool CompactTextBox::editByKey(QKeyEvent* event)
{
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
    } else if (event->matches(QKeySequence::Copy)) {
        copy();
    } else if (event->matches(QKeySequence::Cut)) {
        cut();
    } else if (event->matches(QKeySequence::Paste)) {
        paste();
    } else if (event->matches(QKeySequence::InsertParagraphSeparator) ||
               event->matches(QKeySequence::InsertLineSeparator)) {
        replaceSelection(u"\n");
    } else if (isBackspace(event) || event->matches(QKeySequence::Delete) ||
               event->matches(QKeySequence::DeleteStartOfWord) ||
               event->matches(QKeySequence::DeleteEndOfWord)) {
        // With nothing selected, the anchor is moved to where the deletion ends, and the stretch
        // is removed like a selection. At the ends of the text both points stay equal and nothing
        // goes.
        if (!hasSelection()) {
            if (isBackspace(event)) {
                // One character back, so that a combined character can be taken apart.
                const QString line = text_.line(caret_.line);
                const qsizetype column = caret_.column;
                // A character outside the basic plane takes two units: with the caret at 5 behind
                // one, columns 3 to 5 go, so no half is left behind.
                const bool pair = column >= 2 && line[column - 1].isLowSurrogate() &&
                                  line[column - 2].isHighSurrogate();
                // At column 0 the previous position is the end of the line above, so what is
                // removed is the line break.
                anchor_ = column > 0 ? TextPoint{caret_.line, column - (pair ? 2 : 1)}
                                     : previousPosition(caret_, false);
            } else if (event->matches(QKeySequence::DeleteStartOfWord)) {
                anchor_ = previousPosition(caret_, true);
            } else {
                anchor_ = nextPosition(caret_, event->matches(QKeySequence::DeleteEndOfWord));
            }
        }
        replaceSelection({});
    } else if (isTypedText(event)) {
        replaceSelection(event->text());
    } else {
        return false;
    }
    return true;
}

// ---- Events

bool CompactTextBox::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // Keys the box acts on are not taken by the window's shortcuts.
        auto* key = static_cast<QKeyEvent*>(event);
        const bool editing = std::any_of(std::begin(editKeys), std::end(editKeys),
                                         [key](auto k) { return key->matches(k); });
        const bool moving = std::any_of(std::begin(keyMoves), std::end(keyMoves),
                                        [key](const KeyMove& m) { return key->matches(m.key); });
        if (editing || moving || isTypedText(key) || isBackspace(key)) {
            // An accepted override makes Qt deliver the key as an ordinary key press, which
            // keyPressEvent then handles.
            key->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void CompactTextBox::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const TextPoint selectionStart = qMin(anchor_, caret_);
    const TextPoint selectionEnd = qMax(anchor_, caret_);
    // The first line starts above the view by the rows scrolled past: with rows of 18 and top_ at
    // row 2, y is 4 - 36 = -32, which puts row 2 at the margin.
    qreal y = textMargin - rowTop(top_);
    for (qsizetype line = top_.line; line < text_.lineCount() && y < viewport()->height(); ++line) {
        QTextLayout* layout = layoutOf(line);
        QList<QTextLayout::FormatRange> selection;
        if (hasSelection() && selectionStart.line <= line && line <= selectionEnd.line) {
            QTextLayout::FormatRange range;
            range.start = line == selectionStart.line ? int(selectionStart.column) : 0;
            const int end =
                line == selectionEnd.line ? int(selectionEnd.column) : int(layout->text().size());
            range.length = end - range.start;
            range.format.setBackground(palette().brush(QPalette::Highlight));
            range.format.setForeground(palette().brush(QPalette::HighlightedText));
            selection.append(range);
        }
        const QPointF origin(textMargin, y);
        layout->draw(&painter, origin, selection, event->rect());
        if (caretShown_ && line == caret_.line) {
            const int position = caretInLayout();
            layout->drawCursor(&painter, origin, position, 1);
        }
        y += heightOf(line);
    }
}

void CompactTextBox::resizeEvent(QResizeEvent* event)
{
    // Asked before the layouts are dropped and rows renumbered: a view at the end of the text is
    // to stay there after the lines wrap anew.
    const bool wasAtEnd = top_ >= lastTop();
    QAbstractScrollArea::resizeEvent(event);
    layouts_.clear();
    // A wider view wraps into fewer rows: if row 4 was on top and the line now has two rows, row 1
    // takes its place.
    top_.row = qMin(top_.row, rowCount(top_.line) - 1);
    if (wasAtEnd)
        top_ = lastTop();
    updateScrollBar();
}

void CompactTextBox::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        layouts_.clear();
        // Row numbers of the old font point at other text in the new one, so the view starts at
        // the top of the line.
        top_.row = 0;
        updateScrollBar();
    }
    viewport()->update();
}

void CompactTextBox::keyPressEvent(QKeyEvent* event)
{
    if (editByKey(event) || moveCaretByKey(event))
        event->accept();
    else
        QAbstractScrollArea::keyPressEvent(event);
}

void CompactTextBox::inputMethodEvent(QInputMethodEvent* event)
{
    layouts_.erase(caret_.line);
    if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
        if (event->replacementLength() > 0 && !hasSelection()) {
            const qsizetype length = text_.lineLength(caret_.line);
            // The replacement is given relative to the caret and kept within its line: at column
            // 6, start -2 and length 2 cover columns 4 to 6. An existing selection takes
            // precedence and is replaced instead.
            const qsizetype from =
                qBound(qsizetype(0), caret_.column + event->replacementStart(), length);
            const qsizetype to = qBound(from, from + event->replacementLength(), length);
            anchor_ = {caret_.line, from};
            caret_ = {caret_.line, to};
        }
        insertText(event->commitString());
    }
    preedit_ = event->preeditString();
    // The caret stands behind the preedit text unless the input method names another place in it.
    preeditCaret_ = int(preedit_.size());
    for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor)
            preeditCaret_ = attribute.start;
    }
    // A commit lays the caret's line out again while preedit_ still holds the old text, so the
    // layout is dropped a second time, now for the new one.
    layouts_.erase(caret_.line);
    ensureCaretVisible();
    viewport()->update();
    event->accept();
}

QVariant CompactTextBox::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle:
        // caretRect counts from the viewport, while the input method expects coordinates of the
        // whole widget.
        return caretRect().translated(viewport()->pos());
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
        // A column in the caret's line, matching ImSurroundingText, which returns just that line.
        // An anchor in another line has no column there and is reported as equal to the caret.
        return int(caret_.column);
    case Qt::ImAnchorPosition:
        return int(anchor_.line == caret_.line ? anchor_.column : caret_.column);
    case Qt::ImSurroundingText:
        return text_.line(caret_.line);
    case Qt::ImCurrentSelection:
        // Input methods look at the selection within the line only.
        return anchor_.line == caret_.line ? selectedText() : QString();
    case Qt::ImHints:
        return int(Qt::ImhMultiLine);
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

void CompactTextBox::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    if (event->button() == Qt::LeftButton) {
        setCaret(pointAt(event->position()), event->modifiers() & Qt::ShiftModifier);
        selectingWithMouse_ = true;
    } else if (event->button() == Qt::MiddleButton &&
               QGuiApplication::clipboard()->supportsSelection()) {
        // Placing the caret first drops the selection, so the middle button inserts at the pointer
        // and replaces nothing.
        setCaret(pointAt(event->position()));
        insertText(QGuiApplication::clipboard()->text(QClipboard::Selection));
    }
    event->accept();
}

void CompactTextBox::mouseMoveEvent(QMouseEvent* event)
{
    if (!selectingWithMouse_ || !(event->buttons() & Qt::LeftButton))
        return;
    // Dragging past an edge scrolls, a row per move.
    if (event->position().y() < 0)
        scrollByRows(-1);
    else if (event->position().y() >= viewport()->height())
        scrollByRows(1);
    // After the scroll, so that the selection reaches the row just brought into view.
    setCaret(pointAt(event->position()), true);
    event->accept();
}

void CompactTextBox::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && selectingWithMouse_) {
        selectingWithMouse_ = false;
        publishSelection();
    }
    event->accept();
}

void CompactTextBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The word that holds the character under the pointer; past a line's end, its last one.
    const TextPoint point = pointAt(event->position(), QTextLine::CursorOnCharacter);
    const QString line = text_.line(point.line);
    // Past the end the column equals the line's length, so it is drawn back onto the last
    // character; in an empty line it is 0.
    const qsizetype character = qMin(point.column, qMax(qsizetype(0), line.size() - 1));
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, line);
    words.setPosition(character);
    // In "foo bar", character 5 gives 4 as the start and 7 as the end. Character 4 is a boundary
    // itself, and a step back from it would take in the blank before the word.
    qsizetype start = words.isAtBoundary() ? character : words.toPreviousBoundary();
    start = qMax(qsizetype(0), start);
    words.setPosition(start);
    qsizetype end = words.toNextBoundary();
    if (end < 0)
        end = line.size();
    // The first call puts both anchor and caret at the start, and the second moves the caret alone
    // to the end.
    setCaret({point.line, start});
    setCaret({point.line, end}, true);
    publishSelection();
    event->accept();
}

void CompactTextBox::wheelEvent(QWheelEvent* event)
{
    // Fine-grained wheels and touchpads send parts of a step of 120: after three events of 50 the
    // sum is 150, which scrolls one step and keeps 30.
    wheelRemainder_ += event->angleDelta().y();
    const int notches = wheelRemainder_ / QWheelEvent::DefaultDeltasPerStep;
    wheelRemainder_ -= notches * QWheelEvent::DefaultDeltasPerStep;
    // A positive delta means the wheel was turned away from the user, which goes up in the text,
    // hence the minus sign.
    if (notches != 0)
        scrollByRows(-notches * QApplication::wheelScrollLines());
    event->accept();
}

QMenu* CompactTextBox::createStandardContextMenu()
{
    auto* menu = new QMenu(this);
    // Qt's own captions, so that its translations apply.
    const auto add = [&](const char* caption, QKeySequence::StandardKey key, bool enabled,
                         auto action) {
        QString text = QCoreApplication::translate("QWidgetTextControl", caption);
        const QKeySequence shortcut(key);
        // Delete is added with UnknownKey, which has no key sequence, so its caption gets no
        // shortcut text.
        if (!shortcut.isEmpty())
            text += QLatin1Char('\t') + shortcut.toString(QKeySequence::NativeText);
        menu->addAction(text, this, action)->setEnabled(enabled);
    };
    const bool canPaste = !QGuiApplication::clipboard()->text().isEmpty();
    add("Cu&t", QKeySequence::Cut, hasSelection(), [this] { cut(); });
    add("&Copy", QKeySequence::Copy, hasSelection(), [this] { copy(); });
    add("&Paste", QKeySequence::Paste, canPaste, [this] { paste(); });
    add("Delete", QKeySequence::UnknownKey, hasSelection(), [this] { replaceSelection({}); });
    menu->addSeparator();
    add("Select All", QKeySequence::SelectAll, !text_.isEmpty(), [this] { selectAll(); });
    return menu;
}

void CompactTextBox::contextMenuEvent(QContextMenuEvent* event)
{
    // The pointer deletes the menu once exec returns; otherwise each one would live on as a child
    // of the box.
    const std::unique_ptr<QMenu> menu(createStandardContextMenu());
    menu->exec(event->globalPos());
}

void CompactTextBox::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    caretMoved();
}

void CompactTextBox::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    // Without the focus there is no caret: the timer is stopped and the caret hidden, until
    // focusInEvent starts both through caretMoved.
    caretBlink_.stop();
    caretShown_ = false;
    viewport()->update();
}

void CompactTextBox::timerEvent(QTimerEvent* event)
{
    // The base classes may run timers on the same object, so any but the caret's own is passed on.
    if (event->timerId() != caretBlink_.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    caretShown_ = !caretShown_;
    viewport()->update();
}
