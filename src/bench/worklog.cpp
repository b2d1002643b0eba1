#include "bench/worklog.h"

#include "bench/core/crlftext.h"

#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// The box keeps a paragraph, with its layout, for every block; one per log
// line would cost many times the line itself. Lines are gathered into blocks
// of about this many characters, kept apart by line separators, which read
// back as line breaks like any other.
constexpr qsizetype charactersPerBlock = 2048;

} // namespace

WorkLog::WorkLog(QPlainTextEdit* box) : box_(box)
{
    // The log only grows; an undo history would keep a second copy of it.
    box_->setUndoRedoEnabled(false);
}

void WorkLog::append(const QString& crLfText, bool moveCaretToEnd)
{
    const QString boxText = ork::fromCrLf(crLfText);
    QString gathered;
    gathered.reserve(boxText.size());
    qsizetype lineStart = 0;
    while (lineStart < boxText.size()) {
        qsizetype lineEnd = boxText.indexOf(QLatin1Char('\n'), lineStart);
        if (lineEnd < 0) {
            gathered += QStringView(boxText).mid(lineStart);
            charactersInLastBlock_ += boxText.size() - lineStart;
            break;
        }
        gathered += QStringView(boxText).mid(lineStart, lineEnd - lineStart);
        charactersInLastBlock_ += lineEnd - lineStart + 1;
        if (charactersInLastBlock_ >= charactersPerBlock) {
            gathered += QChar::ParagraphSeparator;
            charactersInLastBlock_ = 0;
        } else {
            gathered += QChar::LineSeparator;
        }
        lineStart = lineEnd + 1;
    }
    QTextCursor end(box_->document());
    end.movePosition(QTextCursor::End);
    end.insertText(gathered);
    if (moveCaretToEnd) {
        box_->moveCursor(QTextCursor::End);
        box_->ensureCursorVisible();
    }
}

QString WorkLog::text() const
{
    // toPlainText() reads line separators as line breaks too.
    return ork::toCrLf(box_->toPlainText());
}

void WorkLog::clear()
{
    box_->clear();
    charactersInLastBlock_ = 0;
}
