/*
 * Underlines text in a plain text box that the current marker objects to, and answers hovering
 * with the reason. Edits, scrolls and repaints start a zero-length timer; its pass walks the
 * visible blocks and turns the marker's results into layout formats. Each format carries its own
 * tooltip, so hovering only looks formats up. A block also keeps a record of what was marked,
 * which lets repeated passes skip it until its text, the encoding or the visible part of a long
 * line changes.
 */
#include "bench/sendboxmarks.h"

#include "bench/textentrybox.h"
#include "core/messages.h"
#include "protocol/commandframe.h"
#include "synthesis/codetablefile.h"

#include <QHelpEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolTip>

namespace ork {

namespace {

// 编码选择's entries, as the operator reads them.
const QString encodingNames[] = {QStringLiteral("GB2312"), QStringLiteral("GBK"),
                                 QStringLiteral("Big5"), QStringLiteral("Unicode小头"),
                                 QStringLiteral("Unicode大头")};

// Characters marked beyond each edge of what a long line shows, so a little
// scrolling finds them marked already.
constexpr int longLineMargin = 2048;

// What part of a block is marked, and for which text and encoding.
class MarkedSpan final : public QTextBlockUserData {
public:
    MarkedSpan(int textRevision, quint64 encodingGeneration, int start, int end)
        : revision(textRevision), generation(encodingGeneration), from(start), to(end)
    {
    }
    // A wider span than asked for will do: one marked from 0 to 5000 covers 1000 to 4000. Any
    // other revision or generation makes it stale.
    bool covers(int blockRevision, quint64 currentGeneration, int start, int end) const
    {
        return revision == blockRevision && generation == currentGeneration && from <= start &&
               to >= end;
    }

    int revision;
    quint64 generation;
    int from;
    int to;
};

bool sameFormats(const QList<QTextLayout::FormatRange>& a, const QList<QTextLayout::FormatRange>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].start != b[i].start || a[i].length != b[i].length || a[i].format != b[i].format)
            return false;
    }
    return true;
}

} // namespace

// The box is the parent, so it deletes this object. With a zero interval the single-shot timer
// fires once control is back in the event loop, and several starts before that end in one pass.
SendBoxMarks::SendBoxMarks(QPlainTextEdit* box, CodeTablePath codeTablePath)
    : QObject(box), box_(box), codeTablePath_(std::move(codeTablePath)),
      marker_(std::make_unique<TextMarker>(TextEncoding::Gbk, nullptr))
{
    setObjectName(QStringLiteral("Text3Marks"));
    pass_.setSingleShot(true);
    pass_.setInterval(0);
    connect(&pass_, &QTimer::timeout, this, &SendBoxMarks::markVisibleText);
    // A change or a scroll: marked once the event is done, whatever it was.
    connect(box->document(), &QTextDocument::contentsChange, this, [this] {
        // markBlock's own setFormats() would otherwise ask for another pass.
        if (!marking_)
            pass_.start();
    });
    // Repaints such as a blinking caret come through here too, so a pass with nothing new to mark
    // must stay cheap.
    connect(box, &QPlainTextEdit::updateRequest, this, [this] { pass_.start(); });
    viewport_ = box->viewport();
    viewport_->installEventFilter(this);
}

void SendBoxMarks::setEncoding(int entry)
{
    // An entry out of range leaves the present encoding and its marks in place.
    if (entry < 0 || entry >= int(std::size(encodingNames)))
        return;
    // The entry is both TextEncoding's value and, in toolTip, the index into encodingNames, so the
    // two must keep the same order.
    const auto encoding = TextEncoding(entry);
    std::shared_ptr<CodeTableFile> table;
    if (usesCodeTable(encoding)) {
        table = std::make_shared<CodeTableFile>(codeTablePath_());
        // Without a usable table 合成 says so and sends nothing: no marks.
        if (!table->isUsable())
            table.reset();
    }
    marker_ = std::make_unique<TextMarker>(encoding, std::move(table));
    // Must come before the marking below, or the spans of the old encoding would still cover their
    // blocks and the old underlines would stay.
    ++generation_;
    markVisibleText();
}

void SendBoxMarks::markVisibleText()
{
    // This call does the work of a pass that is still waiting.
    pass_.stop();
    const QRect area = box_->viewport()->rect();
    const int first = box_->cursorForPosition(area.topLeft()).position();
    const int last = box_->cursorForPosition(area.bottomRight()).position();
    QTextDocument* document = box_->document();
    for (QTextBlock block = document->findBlock(first); block.isValid(); block = block.next()) {
        const int start = block.position();
        // A block's length counts its separator, which is not part of the text.
        const int length = block.length() - 1;
        if (start > last)
            break;
        // A long line is marked only around the view: if it starts at 100 with 50000 characters
        // and 10100 to 12100 is visible, the span is 7952 to 14048.
        if (length <= TextEntryBox::longLineCharacters)
            markBlock(block, 0, length);
        else
            markBlock(block, qMax(0, first - start - longLineMargin),
                      qMin(length, last - start + longLineMargin));
    }
}

void SendBoxMarks::markBlock(const QTextBlock& block, int from, int to)
{
    // The cast holds only while nothing else sets user data on this document's blocks.
    const auto* span = static_cast<const MarkedSpan*>(block.userData());
    if (span && span->covers(block.revision(), generation_, from, to))
        return;
    const QString text = block.text();
    QList<QTextLayout::FormatRange> ranges;
    for (const TextMark& mark : marker_->marks(QStringView(text).sliced(from, to - from))) {
        QTextLayout::FormatRange range;
        // The marker saw only the slice, so its positions are moved back into the block: with from
        // at 7952, a mark at 10 starts at 7962.
        range.start = int(from + mark.start);
        range.length = int(mark.length);
        if (mark.kind == MarkKind::OtherForm) {
            range.format.setUnderlineStyle(QTextCharFormat::DotLine);
            range.format.setUnderlineColor(box_->palette().color(QPalette::PlaceholderText));
        } else {
            range.format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
            range.format.setUnderlineColor(Qt::red);
        }
        // The text passed on starts at from as well, so mark.start fits it unshifted.
        range.format.setToolTip(toolTip(mark, QStringView(text).sliced(from)));
        ranges.append(range);
    }
    // The copy refers to the same block and only gets around the const reference. The block takes
    // ownership of the new span and deletes the old one, so span must not be used after this. It
    // is stored even when the formats turn out equal, so that the next pass stops at covers().
    QTextBlock marked = block;
    marked.setUserData(new MarkedSpan(block.revision(), generation_, from, to));
    if (sameFormats(ranges, block.layout()->formats()))
        return;
    // The block is laid out again: Qt takes new formats as a change of the block.
    marking_ = true;
    // This replaces all formats of the block, so marks of a long line outside the new span go
    // until scrolling brings them back.
    block.layout()->setFormats(ranges);
    marking_ = false;
}

QString SendBoxMarks::toolTip(const TextMark& mark, QStringView text) const
{
    const QString& encoding = encodingNames[int(marker_->encoding())];
    switch (mark.kind) {
    case MarkKind::NotCarried:
        return messages::markNotCarried.arg(encoding, hexByteText(mark.bytes));
    case MarkKind::OtherForm:
        return messages::markOtherForm.arg(encoding, hexByteText(mark.bytes), mark.sentAs);
    case MarkKind::MalformedTag:
        break;
    }
    const QStringView letter = text.sliced(mark.start + 1, 1);
    QString why = messages::tagBadValue;
    switch (mark.tagFault) {
    case TagFault::UnknownLetter:
        why = messages::tagUnknownLetter;
        break;
    case TagFault::ValueOutOfRange:
    case TagFault::BadValue:
        // Without a list of allowed values the general wording set above stays.
        if (!mark.allowedValues.isEmpty())
            why = messages::tagValueRange.arg(letter, mark.allowedValues);
        break;
    case TagFault::NeverClosed:
        why = messages::tagNeverClosed;
        break;
    case TagFault::None:
        break;
    }
    return messages::markMalformedTag.arg(why);
}

QString SendBoxMarks::toolTipAt(int position) const
{
    const QTextBlock block = box_->document()->findBlock(position);
    if (!block.isValid() || !block.layout())
        return {};
    const int inBlock = position - block.position();
    for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
        // The end is exclusive: a range at 3 of length 2 answers for 3 and 4.
        if (inBlock >= range.start && inBlock < range.start + range.length)
            return range.format.toolTip();
    }
    return {};
}

bool SendBoxMarks::eventFilter(QObject* watched, QEvent* event)
{
    // Asked of the viewport's events only, also while the box is being destroyed.
    if (event->type() != QEvent::ToolTip || watched != viewport_)
        return QObject::eventFilter(watched, event);
    const auto* help = static_cast<QHelpEvent*>(event);
    // The character under the pointer: the caret position nearest it is on
    // one side of it or the other.
    const QTextCursor cursor = box_->cursorForPosition(help->pos());
    QString tip = toolTipAt(cursor.position());
    // Over the right half of character 7 the nearest caret position is 8, so the character before
    // it is tried second.
    if (tip.isEmpty() && cursor.position() > 0)
        tip = toolTipAt(cursor.position() - 1);
    if (tip.isEmpty()) {
        QToolTip::hideText();
        return false;
    }
    QToolTip::showText(help->globalPos(), tip, viewport_);
    return true;
}

} // namespace ork
