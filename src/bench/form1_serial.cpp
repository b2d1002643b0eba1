// The serial link's handlers: choosing the port and its speed, the close
// that writes out what is queued, the port's receive and failure events.
#include "bench/form1.h"

#include "bench/portmessages.h"
#include "bench/porttooltip.h"
#include "bench/unsentframes.h"
#include "core/messages.h"
#include "link/portnumberstore.h"
#include "link/qtserialport.h"
#include "protocol/chipanswers.h"
#include "ui_Form1.h"

#include <QApplication>
#include <QPointer>
#include <QProgressDialog>

#include <algorithm>
#include <climits>

namespace ork {

// Events are handled while closeTellingUnsent drains the queue, so the two handlers connected here
// run inside that call. Their connections end with the local progress box, which keeps their
// references to this function's locals from being used later.
void Form1::closeSerialPort()
{
    // The controls take no clicks while the queue drains (a frame sent now
    // would be echoed and never leave); the window and the wait's own box do.
    const QPointer<QWidget> focus = QApplication::focusWidget();
    // Guarded pointers, as a control could be deleted while the wait handles events.
    QList<QPointer<QWidget>> disabled;
    // Disabling a direct child disables everything inside it. Only children that were enabled are
    // remembered, so one that was already disabled stays so afterwards.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow() && child->isEnabled()) {
            child->setEnabled(false);
            disabled << child;
        }
    }
    QProgressDialog progress(this);
    progress.setObjectName(QStringLiteral("drainProgress"));
    progress.setWindowModality(Qt::NonModal);
    // Without these two the box would reset and hide itself on reaching its maximum, before the
    // close has returned.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setMinimumDuration(500);
    progress.setCancelButtonText(messages::drainGiveUp);
    bool gaveUp = false;
    connect(&progress, &QProgressDialog::canceled, this, [this, &gaveUp] {
        gaveUp = true;
        MSComm1->port().abandonDrain();
    });
    // -1 until the first report, whose byte count becomes the full range. At least 1 is used,
    // since a range of 0 to 0 would show a busy indicator.
    qint64 total = -1;
    connect(&MSComm1->port(), &SerialPort::drainProgress, &progress,
            [&](qint64 bytesLeft, qint64 millisecondsLeft) {
                if (total < 0) {
                    total = std::max<qint64>(bytesLeft, 1);
                    progress.setRange(0, int(std::min<qint64>(total, INT_MAX)));
                }
                // Seconds are rounded up: 2500 ms reads 3, 1 ms reads 1, and 0 only when nothing
                // is left.
                const QString text = messages::drainProgress.arg(bytesLeft).arg(
                    (std::max<qint64>(millisecondsLeft, 0) + 999) / 1000);
                progress.setLabelText(text);
                workLog_->announceProgress(text);
                // With a total of 1000 and 250 bytes left the bar stands at 750; a count above the
                // first one is held at 0.
                progress.setValue(int(std::clamp<qint64>(total - bytesLeft, 0, INT_MAX)));
            });
    drainingPort_ = true;
    const QList<UnsentFrame> unsent = MSComm1->closeTellingUnsent();
    drainingPort_ = false;
    progress.hide();
    workLog_->endProgress();
    // Controls are enabled before the focus goes back, because a disabled widget can't take it.
    for (const QPointer<QWidget>& child : disabled)
        if (child)
            child->setEnabled(true);
    if (focus)
        focus->setFocus();
    if (gaveUp)
        workLog_->appendProblemLine(messages::drainGivenUp, CaretPolicy::ToEnd);
    const QString line = unsentFramesText(unsent, state.logHexPrefix);
    if (!line.isEmpty())
        workLog_->appendProblemLine(line, CaretPolicy::ToEnd);
    // Queued, so the window closes from the event loop and not inside this function; clearing the
    // flag makes the request count once.
    if (std::exchange(closeAfterDrain_, false))
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void Form1::Combo1_Click()
{
    // The old port is closed before the new number is stored. If it is still open after that, the
    // choice is dropped and commPortNumber stays.
    if (MSComm1->isOpen())
        closeSerialPort();
    if (MSComm1->isOpen())
        return;
    const int entry = ui->Combo1->currentIndex();
    if (entry < 0 || entry >= lastPortNumber) {
        showMessage(messages::serialPort);
        return;
    }
    // Entries count from 0 and ports from 1: entry 2 is COM3.
    state.commPortNumber = qint16(entry + 1);
    pointPortAtCommPortNumber();
    frameNotSentTold_ = false;
    // open() returns a value only when it failed.
    const bool opened = !MSComm1->open().has_value();
    showPortSettingsNotice();
    if (!opened)
        showPortRefusal();
}

void Form1::pointPortAtCommPortNumber()
{
    // The window turns COMn into a device, keeping the numbering; the port
    // only opens what it is given.
    const ResolvedPort resolved = resolveSystemPort(state.commPortNumber);
    MSComm1->setDevice(state.commPortNumber, resolved.source == ResolvedPort::Source::Nothing
                                                 ? QString()
                                                 : resolved.device);
}

void Form1::showPortRefusal()
{
    const PortOpenFailure failure = MSComm1->port().openFailure();
    PortTable table;
    ResolvedPort port;
    // Only a missing device needs the port table. One reading serves both the lookup and the
    // message, so the two agree.
    if (failure.kind == PortOpenFailure::Kind::NoDevice) {
        table = currentPortTable();
        port = resolveSystemPort(state.commPortNumber, table);
    }
    showMessage(serialPortRefusedMessage(failure, state.commPortNumber, port, table));
}

void Form1::showPortDevices()
{
    // Read once for the whole loop, so all entries describe the same moment.
    const PortTable table = currentPortTable();
    // The device is also what a reader hears of the entry.
    for (int port = firstPortNumber; port <= lastPortNumber; ++port) {
        const QString device = portToolTip(port, resolveSystemPort(port, table));
        ui->Combo1->setItemData(port - 1, device, Qt::ToolTipRole);
        ui->Combo1->setItemData(port - 1, device, Qt::AccessibleDescriptionRole);
    }
    showPortSettingsNotice();
}

void Form1::showPortSettingsNotice()
{
    if (const QString notice = takePortSettingsNotice(); !notice.isEmpty())
        workLog_->appendLine(messages::portSettingsLeftAlone.arg(notice), CaretPolicy::ToEnd);
}

void Form1::Combo2_Click()
{
    // -1 means no entry is chosen; it is turned away before the cast to size_t would make it a
    // huge index.
    const int entry = ui->Combo2->currentIndex();
    // Combo2's entries are the line's speeds, in order.
    if (entry >= 0 && entry < int(lineSpeeds.size()))
        MSComm1->setSettings(lineSettingsText(lineSpeeds[size_t(entry)]));
}

void Form1::MSComm1_OnComm(const QByteArray& read)
{
    appendAnswerLines(serialReadAnswerText(read, state.logHexPrefix));
}

void Form1::serialConnectionLost(const QString&, const QList<UnsentFrame>& unsent)
{
    // This line already says that later frames stay here.
    frameNotSentTold_ = true;
    const QString frames = unsentFramesDetail(unsent, state.logHexPrefix);
    workLog_->appendProblemLine(frames.isEmpty() ? messages::serialConnectionLost
                                                 : messages::lostWithUnsentFrames.arg(
                                                       messages::serialConnectionLost, frames),
                                CaretPolicy::ToEnd);
}

void Form1::serialReceiveOverflow(qsizetype bound)
{
    workLog_->appendProblemLine(messages::receiveOverflow.arg(bound), CaretPolicy::ToEnd);
}

} // namespace ork
