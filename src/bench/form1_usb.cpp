#include "bench/form1.h"

#include "ui_Form1.h"

void Form1::Option4_Click()
{
    state.maxTextBytes = ork::usbTextBudget;
    state.linkIsUsb = true;
    showMessage(QStringLiteral(" ") + QString::number(state.maxTextBytes) + state.byteLimitNote);
}

void Form1::Timer2_Timer() {}

void Form1::transmitOverUsb(const QByteArray&) {}
