// The work log's record on disk and its context menu.
#include "bench/announcer.h"
#include "bench/worklog.h"
#include "core/messages.h"
#include "core/workrecord.h"

#include <QAccessible>
#include <QAction>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QTemporaryFile>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace ork {

namespace {

class SystemDesktop final : public WorkLogDesktop {
public:
    QString saveFileName(QWidget* parent, const QString& suggested) override
    {
        return QFileDialog::getSaveFileName(parent, QStringLiteral("保存工作记录"), suggested,
                                            QStringLiteral("文本文件 (*.txt);;所有文件 (*)"));
    }
    bool openFolder(const QString& path) override
    {
        // A session without a bus got an address that refuses one only so the
        // bench starts no daemon; the file manager gets the session as it was.
        const QByteArray refusedBus = QByteArrayLiteral("disabled:");
        const bool busRefused = qgetenv("DBUS_SESSION_BUS_ADDRESS") == refusedBus;
        if (busRefused)
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        const bool opened = QDesktopServices::openUrl(QUrl::fromLocalFile(path));
        if (busRefused)
            qputenv("DBUS_SESSION_BUS_ADDRESS", refusedBus);
        return opened;
    }
};

} // namespace

void WorkLog::createRecordActions()
{
    ownDesktop_ = std::make_unique<SystemDesktop>();
    desktop_ = ownDesktop_.get();
    const auto action = [this](const QString& text, const char* name) {
        auto* made = new QAction(text, this);
        made->setObjectName(QLatin1String(name));
        return made;
    };
    saveAction_ = action(QStringLiteral("保存工作记录…"), "saveWorkLog");
    openFolderAction_ = action(QStringLiteral("打开记录文件夹"), "openRecordFolder");
    showTimesAction_ = action(QStringLiteral("显示时间"), "showTimes");
    recordAction_ = action(QStringLiteral("记录到文件"), "recordToFile");
    announceAction_ = action(QStringLiteral("朗读工作记录"), "announceWorkLog");
    showTimesAction_->setCheckable(true);
    recordAction_->setCheckable(true);
    announceAction_->setCheckable(true);
    showTimesAction_->setChecked(switches_.showTimes);
    recordAction_->setChecked(switches_.recordToFile);
    connect(saveAction_, &QAction::triggered, this, &WorkLog::saveShownText);
    connect(openFolderAction_, &QAction::triggered, this, &WorkLog::openRecordFolder);
    connect(showTimesAction_, &QAction::toggled, this, [this](bool on) {
        WorkLogSwitches switches = switches_;
        switches.showTimes = on;
        setSwitches(switches);
    });
    connect(recordAction_, &QAction::toggled, this, [this](bool on) {
        WorkLogSwitches switches = switches_;
        switches.recordToFile = on;
        setSwitches(switches);
    });
    connect(announceAction_, &QAction::toggled, this, [this](bool on) {
        WorkLogSwitches switches = switches_;
        switches.announce = on;
        setSwitches(switches);
        if (!on && announcer_)
            announcer_->discard();
    });
}

void WorkLog::startRecord(const QString& folder)
{
    recordFolder_ = folder;
    switches_ = WorkLogSettings().load();
    const QSignalBlocker blockTimes(showTimesAction_);
    const QSignalBlocker blockRecord(recordAction_);
    const QSignalBlocker blockAnnounce(announceAction_);
    showTimesAction_->setChecked(switches_.showTimes);
    recordAction_->setChecked(switches_.recordToFile);
    announceAction_->setChecked(switches_.announce.value_or(QAccessible::isActive()));
    if (switches_.recordToFile)
        openRecord();
}

QString WorkLog::recordFile() const
{
    return record_ ? record_->filePath() : QString();
}

void WorkLog::setAnnouncer(Announcer* announcer)
{
    announcer_ = announcer;
}

bool WorkLog::isAnnouncing() const
{
    // Until the operator chooses, on while a screen reader listens.
    return announcer_ && switches_.announce.value_or(QAccessible::isActive());
}

void WorkLog::announceLines(const QString& text, LineWeight weight)
{
    if (isAnnouncing())
        announcer_->addLines(text, weight);
}

void WorkLog::announceProblem(const QString& line)
{
    announceLines(line, LineWeight::Problem);
}

void WorkLog::announceProgress(const QString& text)
{
    if (isAnnouncing())
        announcer_->setProgress(text);
}

void WorkLog::endProgress()
{
    if (announcer_)
        announcer_->endProgress();
}

void WorkLog::setDesktop(WorkLogDesktop* desktop)
{
    desktop_ = desktop ? desktop : ownDesktop_.get();
}

void WorkLog::setSwitches(const WorkLogSwitches& switches)
{
    const bool recordWasOn = switches_.recordToFile;
    switches_ = switches;
    WorkLogSettings().save(switches_);
    if (switches_.recordToFile && !recordWasOn)
        openRecord();
    else if (!switches_.recordToFile)
        record_.reset();
}

void WorkLog::openRecord()
{
    if (recordFolder_.isEmpty())
        return;
    QString error;
    record_ = WorkRecord::open(recordFolder_, QDateTime::currentDateTime(),
                               WorkRecord::defaultBound, &error);
    if (!record_)
        appendLine(messages::recordNotKept.arg(error), CaretPolicy::ToEnd);
    else if (!record_->notice().isEmpty())
        appendLine(messages::recordFolderTightened.arg(record_->notice()), CaretPolicy::ToEnd);
}

void WorkLog::record(const LineTime& at, const QString& text)
{
    if (!record_ || record_->isStopped())
        return;
    // A stopped record stays open, to be closed with the window: closing
    // waits for the disk.
    if (const std::optional<QString> stopped = record_->write(at, text))
        appendLine(messages::recordStopped.arg(*stopped), CaretPolicy::ToEnd);
}

QMenu* WorkLog::createWorkLogMenu(const QPoint& position)
{
    QMenu* menu = createStandardContextMenu(position);
    menu->addSeparator();
    menu->addAction(saveAction_);
    menu->addAction(openFolderAction_);
    menu->addSeparator();
    menu->addAction(showTimesAction_);
    menu->addAction(recordAction_);
    {
        // Checked as it is now: a screen reader may have started since.
        const QSignalBlocker blockAnnounce(announceAction_);
        announceAction_->setChecked(switches_.announce.value_or(QAccessible::isActive()));
    }
    menu->addAction(announceAction_);
    return menu;
}

void WorkLog::contextMenuEvent(QContextMenuEvent* event)
{
    const std::unique_ptr<QMenu> menu(createWorkLogMenu(event->pos()));
    menu->exec(event->globalPos());
}

void WorkLog::saveShownText()
{
    const QString suggested = QDir::home().filePath(QDateTime::currentDateTime().toString(
        QStringLiteral("'工作记录-'yyyy-MM-dd_HH-mm-ss'.txt'")));
    const QString fileName = desktop_->saveFileName(window(), suggested);
    if (fileName.isEmpty())
        return;
    // Written beside the chosen name, for the user alone as the record is, then
    // put in its place whole: a link there is replaced, not written through.
    QFileInfo target(fileName);
    QTemporaryFile file(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                        QStringLiteral(".XXXXXX"));
    QString problem;
    if (!file.open() || file.write(text().toUtf8()) < 0 || !file.flush())
        problem = file.errorString();
    else if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
             ::fsync(file.handle()) != 0 ||
             ::rename(QFile::encodeName(file.fileName()).constData(),
                      QFile::encodeName(fileName).constData()) != 0)
        problem = QString::fromLocal8Bit(std::strerror(errno));
    else
        file.setAutoRemove(false);
    if (!problem.isEmpty())
        appendLine(messages::workLogNotSaved.arg(fileName, problem), CaretPolicy::ToEnd);
}

void WorkLog::openRecordFolder()
{
    if (!desktop_->openFolder(recordFolder_))
        appendLine(messages::recordFolderNotOpened.arg(recordFolder_), CaretPolicy::ToEnd);
}

} // namespace ork
