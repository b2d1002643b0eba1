#include "bench/form1.h"

#include "ui_Form1.h"

void Form1::Command31_Click() {}
void Form1::Command3_Click() {}
void Form1::Command32_Click() {}
