#include "bench/form1.h"

#include "ui_Form1.h"

void Form1::Combo5_Click()
{
    const int entry = ui->Combo5->currentIndex();
    if (entry >= 0 && entry <= 4)
        state.encodingCode = qint16(entry);
}

void Form1::Command6_Click() {}
void Form1::Command10_Click() {}
void Form1::Command13_Click() {}
void Form1::sendSynthesisPieces(const QByteArray& frame) { TransmitFrame(frame); }
