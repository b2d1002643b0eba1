// What a screen reader hears beyond the controls' labels.
#include "bench/announcer.h"
#include "bench/form1.h"
#include "ui_Form1.h"

namespace ork {

void Form1::setUpAnnouncements()
{
    workLog_->setAnnouncer(new Announcer(this));
    // The hex box's frame title is a sentence: the box and its frame are
    // heard by its first words, the sentence is the box's description.
    const QString hexBoxName = QStringLiteral("发送编码");
    ui->Frame16->setAccessibleName(hexBoxName);
    ui->Text5->setAccessibleName(hexBoxName);
    ui->Text5->setAccessibleDescription(ui->Frame16->title());
    // 清空 beside 清空--工作记录 and 清空发送区: what it clears.
    ui->Command15->setAccessibleDescription(QStringLiteral("清空发送文本"));
}

} // namespace ork
