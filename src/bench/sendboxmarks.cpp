#include "bench/sendboxmarks.h"

#include "bench/core/messages.h"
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

QString hexText(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

} // namespace

SendBoxMarks::SendBoxMarks(QPlainTextEdit* box, CodeTablePath codeTablePath)
    : QSyntaxHighlighter(box), box_(box), codeTablePath_(std::move(codeTablePath)),
      marker_(std::make_unique<TextMarker>(TextEncoding::Gbk, nullptr))
{
    setObjectName(QStringLiteral("Text3Marks"));
    setDocument(box->document());
    box->viewport()->installEventFilter(this);
}

void SendBoxMarks::setEncoding(int entry)
{
    if (entry < 0 || entry >= int(std::size(encodingNames)))
        return;
    const auto encoding = TextEncoding(entry);
    std::shared_ptr<CodeTableFile> table;
    if (usesCodeTable(encoding)) {
        table = std::make_shared<CodeTableFile>(codeTablePath_());
        // Without a usable table 合成 says so and sends nothing: no marks.
        if (!table->isUsable())
            table.reset();
    }
    marker_ = std::make_unique<TextMarker>(encoding, std::move(table));
    rehighlight();
}

void SendBoxMarks::highlightBlock(const QString& text)
{
    const QList<TextMark> marks = marker_->marks(text);
    for (const TextMark& mark : marks) {
        QTextCharFormat format;
        if (mark.kind == MarkKind::OtherForm) {
            format.setUnderlineStyle(QTextCharFormat::DotLine);
            format.setUnderlineColor(box_->palette().color(QPalette::PlaceholderText));
        } else {
            format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
            format.setUnderlineColor(Qt::red);
        }
        format.setToolTip(toolTip(mark, text));
        setFormat(int(mark.start), int(mark.length), format);
    }
}

QString SendBoxMarks::toolTip(const TextMark& mark, QStringView text) const
{
    const QString& encoding = encodingNames[int(marker_->encoding())];
    switch (mark.kind) {
    case MarkKind::NotCarried:
        return messages::markNotCarried.arg(encoding, hexText(mark.bytes));
    case MarkKind::OtherForm:
        return messages::markOtherForm.arg(encoding, hexText(mark.bytes), mark.sentAs);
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
        if (inBlock >= range.start && inBlock < range.start + range.length)
            return range.format.toolTip();
    }
    return {};
}

bool SendBoxMarks::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != box_->viewport() || event->type() != QEvent::ToolTip)
        return QSyntaxHighlighter::eventFilter(watched, event);
    const auto* help = static_cast<QHelpEvent*>(event);
    // The character under the pointer: the caret position nearest it is on
    // one side of it or the other.
    const QTextCursor cursor = box_->cursorForPosition(help->pos());
    QString tip = toolTipAt(cursor.position());
    if (tip.isEmpty() && cursor.position() > 0)
        tip = toolTipAt(cursor.position() - 1);
    if (tip.isEmpty()) {
        QToolTip::hideText();
        return false;
    }
    QToolTip::showText(help->globalPos(), tip, box_->viewport());
    return true;
}

} // namespace ork
