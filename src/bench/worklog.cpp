#include "bench/worklog.h"

#include "bench/compacttextbox.h"
#include "bench/core/crlftext.h"

WorkLog::WorkLog(CompactTextBox* box) : box_(box) {}

void WorkLog::append(const QString& crLfText, bool moveCaretToEnd)
{
    box_->appendText(ork::fromCrLf(crLfText));
    if (moveCaretToEnd)
        box_->moveCaretToEnd();
}

QString WorkLog::text() const
{
    return ork::toCrLf(box_->toPlainText());
}

void WorkLog::clear()
{
    box_->clear();
}
