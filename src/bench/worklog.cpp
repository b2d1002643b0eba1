#include "bench/worklog.h"

#include "bench/core/crlftext.h"

#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

WorkLog::WorkLog(QPlainTextEdit* box) : box_(box)
{
    // The log only grows; an undo history would keep a second copy of it.
    box_->setUndoRedoEnabled(false);
}

void WorkLog::append(const QString& crLfText, bool moveCaretToEnd)
{
    QTextCursor end(box_->document());
    end.movePosition(QTextCursor::End);
    end.insertText(ork::fromCrLf(crLfText));
    if (moveCaretToEnd) {
        box_->moveCursor(QTextCursor::End);
        box_->ensureCursorVisible();
    }
}

QString WorkLog::text() const
{
    return ork::toCrLf(box_->toPlainText());
}

void WorkLog::clear()
{
    box_->clear();
}
