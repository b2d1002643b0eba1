/*
 * Turns the speaker list and three attribute bars into voice tag frames, one frame per change. The
 * bar handlers share state.attributeTagsArmed: while it is false a bar can move without sending,
 * which lets the reset handler put the bars back and send a single frame.
 */
#include "bench/form1.h"

#include "synthesis/voicetags.h"
#include "ui_Form1.h"

namespace ork {

namespace {
constexpr int barStartValue = 6;
}

void Form1::Combo4_Click()
{
    echoAndSendFrame(voiceTagFrame(VoiceTagSource::Speaker, ui->Combo4->currentIndex()));
}

void Form1::HScroll1_Change()
{
    if (state.attributeTagsArmed)
        echoAndSendFrame(voiceTagFrame(VoiceTagSource::Volume, ui->HScroll1->value()));
}

void Form1::HScroll2_Change()
{
    if (state.attributeTagsArmed)
        echoAndSendFrame(voiceTagFrame(VoiceTagSource::Speed, ui->HScroll2->value()));
}

void Form1::HScroll3_Change()
{
    if (state.attributeTagsArmed)
        echoAndSendFrame(voiceTagFrame(VoiceTagSource::Tone, ui->HScroll3->value()));
}

void Form1::Command34_Click()
{
    // [d] resets every tag on the chip; the bars follow without sending their own.
    state.attributeTagsArmed = false;
    ui->HScroll1->setValue(barStartValue);
    ui->HScroll3->setValue(barStartValue);
    ui->HScroll2->setValue(barStartValue);
    // Armed again only after the last setValue, because a change is signalled inside setValue
    // itself.
    state.attributeTagsArmed = true;
    echoAndSendFrame(voiceTagFrame(VoiceTagSource::Reset, 0));
}

} // namespace ork
