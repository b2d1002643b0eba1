#include "bench/form1.h"

#include "core/crlftext.h"
#include "core/demotexts.h"
#include "ui_Form1.h"

namespace ork {

// Each loader replaces the whole text in one step; the box then has nothing selected.
void Form1::Command31_Click()
{
    ui->Text3->setPlainText(fromCrLf(demonstrationText1()));
}
void Form1::Command3_Click()
{
    ui->Text3->setPlainText(fromCrLf(demonstrationText2()));
}
void Form1::Command32_Click()
{
    ui->Text3->setPlainText(fromCrLf(promptSoundList()));
}

} // namespace ork
