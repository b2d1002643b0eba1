#include "bench/form1.h"

#include "bench/core/crlftext.h"
#include "bench/core/demotexts.h"
#include "ui_Form1.h"

// Each loader replaces the whole text in one step; the box then has nothing selected.
void Form1::Command31_Click()
{
    ui->Text3->setPlainText(ork::fromCrLf(ork::demonstrationText1()));
}
void Form1::Command3_Click()
{
    ui->Text3->setPlainText(ork::fromCrLf(ork::demonstrationText2()));
}
void Form1::Command32_Click()
{
    ui->Text3->setPlainText(ork::fromCrLf(ork::promptSoundList()));
}
