// The serial link's handlers: choosing the port and its speed, the close
// that writes out what is queued, the port's receive and failure events.
#include "bench/form1.h"

#include "bench/core/messages.h"
#include "bench/portmessages.h"
#include "bench/porttooltip.h"
#include "bench/unsentframes.h"
#include "link/portnumberstore.h"
#include "link/qtserialport.h"
#include "link/readwait.h"
#include "protocol/chipanswers.h"
#include "ui_Form1.h"

#include <QApplication>
#include <QPointer>
#include <QProgressDialog>

#include <algorithm>
#include <climits>

void Form1::closeSerialPort()
{
    // The controls take no clicks while the queue drains (a frame sent now
    // would be echoed and never leave); the window and the wait's own box do.
    const QPointer<QWidget> focus = QApplication::focusWidget();
    QList<QPointer<QWidget>> disabled;
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow() && child->isEnabled()) {
            child->setEnabled(false);
            disabled << child;
        }
    }
    QProgressDialog progress(this);
    progress.setObjectName(QStringLiteral("drainProgress"));
    progress.setWindowModality(Qt::NonModal);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setMinimumDuration(500);
    progress.setCancelButtonText(ork::messages::drainGiveUp);
    bool gaveUp = false;
    connect(&progress, &QProgressDialog::canceled, this, [this, &gaveUp] {
        gaveUp = true;
        MSComm1->abandonDrain();
    });
    qint64 total = -1;
    connect(MSComm1, &ork::SerialPort::drainProgress, &progress,
            [&](qint64 bytesLeft, qint64 millisecondsLeft) {
                if (total < 0) {
                    total = std::max<qint64>(bytesLeft, 1);
                    progress.setRange(0, int(std::min<qint64>(total, INT_MAX)));
                }
                progress.setLabelText(ork::messages::drainProgress.arg(bytesLeft).arg(
                    (std::max<qint64>(millisecondsLeft, 0) + 999) / 1000));
                progress.setValue(int(std::clamp<qint64>(total - bytesLeft, 0, INT_MAX)));
            });
    drainingPort_ = true;
    const QList<ork::UnsentFrame> unsent = MSComm1->close();
    drainingPort_ = false;
    progress.hide();
    for (const QPointer<QWidget>& child : disabled)
        if (child)
            child->setEnabled(true);
    if (focus)
        focus->setFocus();
    if (gaveUp)
        workLog_->appendLine(ork::messages::drainGivenUp, CaretPolicy::ToEnd);
    const QString line = ork::unsentFramesText(unsent, state.logHexPrefix);
    if (!line.isEmpty())
        workLog_->appendLine(line, CaretPolicy::ToEnd);
    if (std::exchange(closeAfterDrain_, false))
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void Form1::Combo1_Click()
{
    if (MSComm1->isOpen())
        closeSerialPort();
    if (MSComm1->isOpen())
        return;
    const int entry = ui->Combo1->currentIndex();
    if (entry < 0 || entry >= ork::lastPortNumber) {
        showMessage(ork::messages::serialPort);
        return;
    }
    state.commPortNumber = qint16(entry + 1);
    MSComm1->setPortNumber(state.commPortNumber);
    frameNotSentTold_ = false;
    const bool opened = MSComm1->open();
    showPortSettingsNotice();
    if (!opened)
        showPortRefusal();
}

void Form1::showPortRefusal()
{
    const ork::PortOpenFailure failure = MSComm1->openFailure();
    ork::PortTable table;
    ork::ResolvedPort port;
    if (failure.kind == ork::PortOpenFailure::Kind::NoDevice) {
        table = ork::currentPortTable();
        port = ork::resolveSystemPort(state.commPortNumber, table);
    }
    showMessage(ork::serialPortRefusedMessage(failure, state.commPortNumber, port, table));
}

void Form1::showPortDevices()
{
    const ork::PortTable table = ork::currentPortTable();
    for (int port = ork::firstPortNumber; port <= ork::lastPortNumber; ++port)
        ui->Combo1->setItemData(
            port - 1, ork::portToolTip(port, ork::resolveSystemPort(port, table)), Qt::ToolTipRole);
    showPortSettingsNotice();
}

void Form1::showPortSettingsNotice()
{
    if (const QString notice = ork::takePortSettingsNotice(); !notice.isEmpty())
        workLog_->appendLine(ork::messages::portSettingsLeftAlone.arg(notice), CaretPolicy::ToEnd);
}

void Form1::Combo2_Click()
{
    const int entry = ui->Combo2->currentIndex();
    // Combo2's entries are the line's speeds, in order.
    if (entry >= 0 && entry < int(ork::lineSpeeds.size()))
        MSComm1->setSettings(ork::lineSettingsText(ork::lineSpeeds[size_t(entry)]));
}

void Form1::MSComm1_OnComm()
{
    if (!ui->Check1->isChecked())
        return;
    ork::waitBeforeReading();
    appendAnswerLines(ork::serialReadAnswerText(MSComm1->readAll(), state.logHexPrefix));
}

void Form1::serialConnectionLost(const QString&, const QList<ork::UnsentFrame>& unsent)
{
    // This line already says that later frames stay here.
    frameNotSentTold_ = true;
    const QString frames = ork::unsentFramesDetail(unsent, state.logHexPrefix);
    workLog_->appendLine(frames.isEmpty() ? ork::messages::serialConnectionLost
                                          : ork::messages::lostWithUnsentFrames.arg(
                                                ork::messages::serialConnectionLost, frames),
                         CaretPolicy::ToEnd);
}

void Form1::serialReceiveOverflow(qsizetype bound)
{
    workLog_->appendLine(ork::messages::receiveOverflow.arg(bound), CaretPolicy::ToEnd);
}
