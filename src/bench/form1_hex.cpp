#include "bench/form1.h"

#include "ui_Form1.h"

void Form1::Command29_Click() {}
void Form1::Command30_Click() {}
