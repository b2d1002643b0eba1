#include "bench/worklog.h"

#include "bench/announcer.h"
#include "core/crlftext.h"
#include "core/messages.h"
#include "core/timestamp.h"
#include "core/workrecord.h"

#include <QClipboard>
#include <QEvent>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace ork {

namespace {

// Lines are gathered into a block until it holds about this many characters.
constexpr qsizetype charactersPerBlock = 2048;
// A line is cut into pieces of at most this many characters, each in its own
// block: laying out and painting the block that an append reaches costs time
// with its length, and a block without a break opportunity costs time growing
// with the square of it. This keeps a 4096-byte frame's echo well within a
// millisecond and an unbroken megabyte within a fraction of a second.
constexpr qsizetype charactersPerPiece = 1024;
// A piece ends after a blank when one is this near its end, so wrapped rows
// of hex bytes keep their pairs whole.
constexpr qsizetype blankSearch = 64;

// Block state of a block that continues the line of the block before it.
constexpr int continuesLine = 1;

// Every character the box would take as a block break becomes a line end
// (LF), so the blocks that insertAt makes are exactly those it counts.
QString withBoxLineEnds(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    for (QChar& c : text) {
        if (c == QLatin1Char('\r') || c == QChar::ParagraphSeparator || c == QChar(0xFDD0) ||
            c == QChar(0xFDD1))
            c = QLatin1Char('\n');
    }
    return text;
}

// Appends that go in at once one after another, however fast they come; a
// flood then goes in once a display frame.
constexpr int appendsAtOnceInARow = 8;

// How long a display frame of `screen` lasts.
std::chrono::milliseconds frameTime(const QScreen* screen)
{
    const qreal rate = screen && screen->refreshRate() >= 1 ? screen->refreshRate() : 60;
    return std::chrono::milliseconds(qBound(1, qRound(1000 / rate), 100));
}

// Where a piece of `line` that starts at `start` and may take `room`
// characters ends.
qsizetype pieceEnd(QStringView line, qsizetype start, qsizetype room)
{
    qsizetype end = start + room;
    if (end >= line.size())
        return line.size();
    if (room > blankSearch) {
        const qsizetype blank =
            line.sliced(end - blankSearch, blankSearch).lastIndexOf(QLatin1Char(' '));
        if (blank >= 0)
            return end - blankSearch + blank + 1;
    }
    // Never between the halves of a surrogate pair.
    if (line[end - 1].isHighSurrogate() && line[end].isLowSurrogate())
        end += end - 1 > start ? -1 : 1;
    return end;
}

} // namespace

WorkLog::WorkLog(QWidget* parent)
    : QPlainTextEdit(parent),
      recorder_([this](const QString& line) { appendLine(line, CaretPolicy::ToEnd); })
{
    setUndoRedoEnabled(false);
    // Without undo the document keeps no revision of its own.
    connect(document(), &QTextDocument::contentsChange, this, [this] { ++edits_; });
    // Shaping is most of what laying out the growing last block costs at
    // each append. The log's text (hex bytes, digits, letters, CJK) reads the
    // same without it, and a script that needs it is still shaped. Only what
    // is set here is the log's own: the rest of the font follows the window.
    QFont unshaped;
    unshaped.setStyleStrategy(QFont::PreferNoShaping);
    unshaped.setKerning(false);
    setFont(unshaped);
    verticalScrollBar()->installEventFilter(this);
    heldDue_.setSingleShot(true);
    heldDue_.setTimerType(Qt::PreciseTimer);
    connect(&heldDue_, &QTimer::timeout, this, &WorkLog::heldLinesDue);
    createRecordActions();
}

WorkLog::~WorkLog() = default;

void WorkLog::appendLine(const QString& line, CaretPolicy caret)
{
    appendText(line + QStringLiteral("\r\n"), caret);
}

void WorkLog::appendText(const QString& crLfText, CaretPolicy caret)
{
    appendSilently(crLfText, caret);
    announceLines(crLfText, LineWeight::Report);
}

void WorkLog::appendProblemLine(const QString& line, CaretPolicy caret)
{
    appendSilently(line + QStringLiteral("\r\n"), caret);
    announceLines(line, LineWeight::Problem);
}

void WorkLog::appendFrameEcho(const QString& echoText, QByteArrayView frame, CaretPolicy caret)
{
    appendSilently(echoText, caret);
    if (isAnnouncing())
        announcer_->addFrame(frame);
}

void WorkLog::appendSilently(const QString& crLfText, CaretPolicy caret)
{
    const LineTime at = LineTime::now();
    const QString boxText =
        recorder_.switches().showTimes ? stampLines(crLfText, lineStamp(at), u"\r\n") : crLfText;
    if (caret == CaretPolicy::ToEnd && !goesInAtOnce()) {
        heldText_ += boxText;
    } else {
        // A caret left where it is goes after what is held, as it would have.
        showHeldLines();
        putInBox(boxText, caret);
    }
    recorder_.write(at, crLfText);
}

bool WorkLog::goesInAtOnce()
{
    if (turnOpen_)
        return true;
    if (!heldText_.isEmpty())
        return false;
    addCredit();
    if (atOnceCredit_ < 1) {
        const auto due =
            std::chrono::duration<double, std::milli>(frameTime(screen())) * (1 - atOnceCredit_);
        heldDue_.start(std::chrono::ceil<std::chrono::milliseconds>(due));
        return false;
    }
    atOnceCredit_ -= 1;
    turnOpen_ = true;
    QMetaObject::invokeMethod(
        this, [this] { turnOpen_ = false; }, Qt::QueuedConnection);
    return true;
}

void WorkLog::addCredit()
{
    const auto now = std::chrono::steady_clock::now();
    const double frames = std::chrono::duration<double>(now - creditTime_) /
                          std::chrono::duration<double>(frameTime(screen()));
    atOnceCredit_ = std::min<double>(atOnceCredit_ + frames, appendsAtOnceInARow);
    creditTime_ = now;
}

void WorkLog::putInBox(const QString& text, CaretPolicy caret)
{
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    insertAt(end, text);
    if (caret == CaretPolicy::ToEnd) {
        moveCursor(QTextCursor::End);
        ensureCursorVisible();
    }
}

void WorkLog::showHeldLines()
{
    if (heldText_.isEmpty())
        return;
    heldDue_.stop();
    putInBox(std::exchange(heldText_, QString()), CaretPolicy::ToEnd);
}

void WorkLog::heldLinesDue()
{
    addCredit();
    atOnceCredit_ = std::max<double>(atOnceCredit_ - 1, 0);
    showHeldLines();
}

void WorkLog::insertAt(QTextCursor& cursor, QString text)
{
    text = withBoxLineEnds(std::move(text));
    // One insertion for the whole text; the blocks it makes are marked after.
    QString gathered;
    gathered.reserve(text.size() + text.size() / charactersPerPiece + 1);
    QList<bool> newBlockContinues;
    qsizetype lineStart = 0;
    while (lineStart < text.size()) {
        qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), lineStart);
        const bool lineEnded = lineEnd >= 0;
        if (!lineEnded)
            lineEnd = text.size();
        const QStringView line = QStringView(text).sliced(lineStart, lineEnd - lineStart);
        for (qsizetype start = 0; start < line.size();) {
            if (openLineInBlock_ >= charactersPerPiece) {
                gathered += QChar::ParagraphSeparator;
                newBlockContinues.append(true);
                charactersInLastBlock_ = 0;
                openLineInBlock_ = 0;
            }
            const qsizetype end = pieceEnd(line, start, charactersPerPiece - openLineInBlock_);
            gathered += line.sliced(start, end - start);
            charactersInLastBlock_ += end - start;
            openLineInBlock_ += end - start;
            start = end;
        }
        if (lineEnded) {
            openLineInBlock_ = 0;
            if (charactersInLastBlock_ >= charactersPerBlock) {
                gathered += QChar::ParagraphSeparator;
                newBlockContinues.append(false);
                charactersInLastBlock_ = 0;
            } else {
                gathered += QChar::LineSeparator;
                ++charactersInLastBlock_;
            }
        }
        lineStart = lineEnd + 1;
    }
    cursor.removeSelectedText();
    QTextBlock block = cursor.block();
    cursor.insertText(gathered);
    for (const bool continues : newBlockContinues) {
        block = block.next();
        block.setUserState(continues ? continuesLine : -1);
    }
}

QString WorkLog::textBetween(int start, int end) const
{
    QString text;
    if (end <= start)
        return text;
    text.reserve(end - start);
    // A block starting at `end` still brings the break in front of it.
    for (QTextBlock block = document()->findBlock(start);
         block.isValid() && block.position() <= end; block = block.next()) {
        if (block.position() > start && block.userState() != continuesLine)
            text += QLatin1Char('\n');
        const int from = qMax(start, block.position()) - block.position();
        const int to = qMin(end, block.position() + block.length() - 1) - block.position();
        if (to > from)
            text += QStringView(block.text()).sliced(from, to - from);
    }
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

QString WorkLog::text() const
{
    QString text = toCrLf(textBetween(0, document()->characterCount() - 1));
    if (!heldText_.isEmpty())
        text += toCrLf(withBoxLineEnds(heldText_).replace(QChar::LineSeparator, QLatin1Char('\n')));
    return text;
}

void WorkLog::clearLog()
{
    // Held lines are in the record already; in the box they go with the rest.
    heldText_.clear();
    heldDue_.stop();
    clear();
    charactersInLastBlock_ = 0;
    openLineInBlock_ = 0;
    recorder_.write(LineTime::now(), messages::workLogCleared);
}

QMimeData* WorkLog::createMimeDataFromSelection() const
{
    const QTextCursor selection = textCursor();
    // Selecting offers the text as the X selection and copying offers it
    // again: the second offer shares the first one's text rather than hold a
    // second copy of a log that may be many megabytes.
    const QVariantList source{edits_, selection.selectionStart(), selection.selectionEnd()};
    const char* const sourceProperty = "ork7350-work-log-selection";
    auto* mime = new QMimeData;
    mime->setProperty(sourceProperty, source);
    QClipboard* clipboard = QGuiApplication::clipboard();
    for (const auto mode : {QClipboard::Selection, QClipboard::Clipboard}) {
        const QMimeData* offered = clipboard->mimeData(mode);
        const bool ours =
            mode == QClipboard::Selection ? clipboard->ownsSelection() : clipboard->ownsClipboard();
        if (ours && offered && offered->property(sourceProperty) == source) {
            mime->setText(offered->text());
            return mime;
        }
    }
    mime->setText(textBetween(selection.selectionStart(), selection.selectionEnd()));
    return mime;
}

void WorkLog::insertFromMimeData(const QMimeData* source)
{
    if (!source || !source->hasText() || isReadOnly())
        return;
    showHeldLines();
    // Pasted text is cut into blocks as appended text is, counted from the
    // caret's block on; appends go on counting from the log's end.
    const qsizetype endBlockCharacters = charactersInLastBlock_;
    const qsizetype endOpenLine = openLineInBlock_;
    QTextCursor cursor = textCursor();
    charactersInLastBlock_ = openLineInBlock_ = cursor.positionInBlock();
    insertAt(cursor, source->text());
    if (cursor.block() != document()->lastBlock()) {
        charactersInLastBlock_ = endBlockCharacters;
        openLineInBlock_ = endOpenLine;
    }
    setTextCursor(cursor);
    ensureCursorVisible();
}

bool WorkLog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == verticalScrollBar() && !scrollBarCheckDue_) {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::StyleChange:
        case QEvent::PaletteChange:
            // Once the change is done, not in the middle of it.
            scrollBarCheckDue_ = true;
            QMetaObject::invokeMethod(this, &WorkLog::markScrollBarOpaqueIfCovered,
                                      Qt::QueuedConnection);
            break;
        default:
            break;
        }
    }
    return QPlainTextEdit::eventFilter(watched, event);
}

void WorkLog::markScrollBarOpaqueIfCovered()
{
    scrollBarCheckDue_ = false;
    QScrollBar* bar = verticalScrollBar();
    if (bar->size().isEmpty())
        return;
    // What the style paints of it, on nothing.
    QImage painted(bar->size(), QImage::Format_ARGB32_Premultiplied);
    painted.fill(Qt::transparent);
    bar->render(&painted, QPoint(), QRegion(), QWidget::RenderFlags());
    bool covered = true;
    for (int y = 0; y < painted.height() && covered; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(painted.constScanLine(y));
        covered = std::all_of(row, row + painted.width(),
                              [](QRgb pixel) { return qAlpha(pixel) == 255; });
    }
    bar->setAttribute(Qt::WA_OpaquePaintEvent, covered);
}

bool WorkLog::scrollBarIsOpaque() const
{
    return verticalScrollBar()->testAttribute(Qt::WA_OpaquePaintEvent);
}

void WorkLog::keyPressEvent(QKeyEvent* event)
{
    // What a key does (type, select all, move to the end) it does to the
    // lines appended before it.
    showHeldLines();
    QPlainTextEdit::keyPressEvent(event);
}

void WorkLog::inputMethodEvent(QInputMethodEvent* event)
{
    showHeldLines();
    QPlainTextEdit::inputMethodEvent(event);
}

} // namespace ork
