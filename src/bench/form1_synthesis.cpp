#include "bench/form1.h"

#include "core/cacheframes.h"
#include "core/crlftext.h"
#include "core/messages.h"
#include "protocol/commandframe.h"
#include "synthesis/codetablefile.h"
#include "synthesis/frametexts.h"
#include "synthesis/synthesisframe.h"
#include "ui_Form1.h"

#include <QCoreApplication>
#include <QDir>
#include <QScopeGuard>
#include <QTextCursor>

namespace ork {

namespace {

// Bytes in front of the text of a synthesis or cache store frame.
constexpr int textFrameHeaderBytes = 5;

TextEncoding encodingOf(const BenchState& state)
{
    return TextEncoding(state.encodingCode);
}

} // namespace

void Form1::Combo5_Click()
{
    const int entry = ui->Combo5->currentIndex();
    if (entry >= 0 && entry <= 4)
        state.encodingCode = qint16(entry);
}

void Form1::setCodeTableFolder(const QString& folder)
{
    codeTableFolder_ = folder;
}

QString Form1::codeTablePath() const
{
    if (codeTableFolder_.isEmpty())
        return findCodeTable(QCoreApplication::applicationDirPath());
    return QDir(codeTableFolder_).filePath(codeTableFileName);
}

void Form1::Command6_Click()
{
    sendTextRequest(CommandCode::Synthesis, 2);
    ui->Command6->setEnabled(true);
}

void Form1::Command10_Click()
{
    ui->Text3->setFocus();
    ui->Command6->setEnabled(false);
    const auto enableSynthesis = qScopeGuard([this] { ui->Command6->setEnabled(true); });
    sendTextRequest(CommandCode::CacheStore, 1);
}

void Form1::Command13_Click()
{
    echoAndSendFrame(cachePlayFrame(ui->Combo7->currentIndex(), encodingOf(state)));
}

// Synthesis and cache store: select, cut, encode, frame, echo, send.
void Form1::sendTextRequest(CommandCode command, int bufferBytesPerCount)
{
    // Text3 has the focus when the request ends, whichever way it ends. It
    // takes it on the way out: a focus change relays out and repaints the
    // text's line, and the frame goes out first.
    const auto focusText = qScopeGuard([this] { ui->Text3->setFocus(); });
    const std::optional<QString> selection = selectAndCutText();
    if (!selection)
        return;
    state.txFrame =
        QByteArray(bufferBytesPerCount * state.selectedByteCount + textFrameHeaderBytes, '\0');
    const std::optional<QByteArray> text = EncodeWithCodeTable(*selection);
    if (!text)
        return;
    const QByteArray frame = command == CommandCode::CacheStore
                                 ? cacheStoreFrame(ui->Combo6->currentIndex(), *text)
                                 : synthesisFrame(encodingOf(state), *text);
    state.txFrame.replace(0, frame.size(), frame);
    state.frameLastIndex = qint16(state.encodedEnd - 1);
    // A request nested in a USB acknowledgement wait may rebuild txFrame;
    // what goes out is this frame.
    echoAndTransmit(state.txFrame, frame, FrameWrites::LongInTwo);
}

std::optional<QString> Form1::selectAndCutText()
{
    QPlainTextEdit* box = ui->Text3;
    QTextCursor cursor = box->textCursor();
    if (!cursor.hasSelection()) {
        cursor.select(QTextCursor::Document);
        box->setTextCursor(cursor);
    }
    const QString boxText = box->toPlainText();
    const qsizetype start = qMin(qsizetype(cursor.selectionStart()), boxText.size());
    const qsizetype end = qMin(qsizetype(cursor.selectionEnd()), boxText.size());
    if (end <= start)
        return std::nullopt;

    const QString selection = toCrLf(QStringView(boxText).sliced(start, end - start));
    const TextCut cut = cutToBudget(selection, encodingOf(state), state.maxTextBytes);
    state.selectedByteCount = qint16(cut.countedBytes);
    // Half a voice tag is text to the chip in this frame and the next: the cut
    // moves before the tag's '[', as ork7350ctl cuts.
    const qsizetype length = cutOutsideTags(selection, cut.length);
    if (length < selection.size()) {
        // The selection keeps its start and shows exactly what is sent.
        cursor.setPosition(int(start));
        cursor.setPosition(int(start + boxPosition(selection, length)), QTextCursor::KeepAnchor);
        box->setTextCursor(cursor);
    }
    return selection.first(length);
}

std::optional<QByteArray> Form1::EncodeWithCodeTable(QStringView selection)
{
    const TableEncoding encoded =
        encodeRequestText(codeTablePath(), selection, encodingOf(state), state.maxTextBytes);
    if (!encoded.isValid()) {
        showMessage(encoded.table == CodeTableStatus::Damaged ? messages::codeTableDamaged
                                                              : messages::codeTableMissing);
        return std::nullopt;
    }
    state.encodedEnd = qint16(textFrameHeaderBytes + encoded.text.size());
    return encoded.text;
}

} // namespace ork
