#include "bench/form1.h"

#include "ui_Form1.h"

void Form1::Combo4_Click() {}
void Form1::HScroll1_Change() {}
void Form1::HScroll2_Change() {}
void Form1::HScroll3_Change() {}
void Form1::Command34_Click() {}
