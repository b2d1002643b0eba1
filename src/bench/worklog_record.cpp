// The work log's context menu: its switches, saving, the record's folder.
#include "bench/announcer.h"
#include "bench/worklog.h"
#include "core/messages.h"

#include <QAccessible>
#include <QAction>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QUrl>

namespace ork {

namespace {

// The desktop the log uses until setDesktop hands it another: Qt's save dialog and the system's
// file manager.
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
        // Only this exact value is taken out; any other address, or none, is left as it is.
        const bool busRefused = qgetenv("DBUS_SESSION_BUS_ADDRESS") == refusedBus;
        if (busRefused)
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        // fromLocalFile keeps a '#', '%' or blank in the folder name part of the path instead of
        // reading it as URL syntax.
        const bool opened = QDesktopServices::openUrl(QUrl::fromLocalFile(path));
        if (busRefused)
            qputenv("DBUS_SESSION_BUS_ADDRESS", refusedBus);
        return opened;
    }
};

} // namespace

// Makes the actions once, as children of the log, and each menu borrows them. It has to run before
// startRecord and createWorkLogMenu, which use the actions without a null check.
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
    // Set before the connects below, so that taking over the recorder's state does not come back
    // through setSwitch as a choice of the operator.
    showTimesAction_->setChecked(recorder_.switches().showTimes);
    recordAction_->setChecked(recorder_.switches().recordToFile);
    connect(saveAction_, &QAction::triggered, this, &WorkLog::saveShownText);
    connect(openFolderAction_, &QAction::triggered, this, &WorkLog::openRecordFolder);
    connect(showTimesAction_, &QAction::toggled, this,
            [this](bool on) { setSwitch(&WorkLogSwitches::showTimes, on); });
    connect(recordAction_, &QAction::toggled, this,
            [this](bool on) { setSwitch(&WorkLogSwitches::recordToFile, on); });
    // Not done by setSwitch, which takes a pointer to a plain bool: announce may also hold no
    // value. From the first toggle on it holds one, and whether a screen reader runs no longer
    // decides.
    connect(announceAction_, &QAction::toggled, this, [this](bool on) {
        WorkLogSwitches switches = recorder_.switches();
        switches.announce = on;
        recorder_.setSwitches(switches);
        if (!on && announcer_)
            announcer_->discard();
    });
}

void WorkLog::startRecord(const QString& folder)
{
    recorder_.start(folder);
    const WorkLogSwitches& switches = recorder_.switches();
    // setChecked emits toggled when the state changes. Unblocked, the announce action would store
    // the screen reader's present state as the operator's choice, and the log would stop following
    // it.
    const QSignalBlocker blockTimes(showTimesAction_);
    const QSignalBlocker blockRecord(recordAction_);
    const QSignalBlocker blockAnnounce(announceAction_);
    showTimesAction_->setChecked(switches.showTimes);
    recordAction_->setChecked(switches.recordToFile);
    announceAction_->setChecked(switches.announce.value_or(QAccessible::isActive()));
}

QString WorkLog::recordFile() const
{
    return recorder_.filePath();
}

void WorkLog::setAnnouncer(Announcer* announcer)
{
    announcer_ = announcer;
}

// False without an announcer, so announceLines and announceProgress may use the pointer once this
// returned true.
bool WorkLog::isAnnouncing() const
{
    // Until the operator chooses, on while a screen reader listens.
    return announcer_ && recorder_.switches().announce.value_or(QAccessible::isActive());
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

// Asks only for an announcer, not for isAnnouncing, so a progress begun earlier is ended even when
// announcing was turned off meanwhile.
void WorkLog::endProgress()
{
    if (announcer_)
        announcer_->endProgress();
}

// Null brings back the log's own desktop, so desktop_ can be used unchecked once
// createRecordActions has run.
void WorkLog::setDesktop(WorkLogDesktop* desktop)
{
    desktop_ = desktop ? desktop : ownDesktop_.get();
}

// Changes one member in a copy of the present switches and hands the whole set back, so the others
// keep their values.
void WorkLog::setSwitch(bool WorkLogSwitches::*which, bool on)
{
    WorkLogSwitches switches = recorder_.switches();
    switches.*which = on;
    recorder_.setSwitches(switches);
}

// addAction takes no ownership, so deleting the menu leaves the log's actions alive for the next
// one.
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
        announceAction_->setChecked(
            recorder_.switches().announce.value_or(QAccessible::isActive()));
    }
    menu->addAction(announceAction_);
    return menu;
}

void WorkLog::contextMenuEvent(QContextMenuEvent* event)
{
    // exec returns once the menu has closed, and only then is the menu deleted.
    const std::unique_ptr<QMenu> menu(createWorkLogMenu(event->pos()));
    menu->exec(event->globalPos());
}

void WorkLog::saveShownText()
{
    // The parts in single quotes are literal text. The time is written with hyphens because
    // Windows allows no colon in a file name.
    const QString suggested = QDir::home().filePath(QDateTime::currentDateTime().toString(
        QStringLiteral("'工作记录-'yyyy-MM-dd_HH-mm-ss'.txt'")));
    const QString fileName = desktop_->saveFileName(window(), suggested);
    if (fileName.isEmpty())
        return;
    // text() is read after the dialog has returned, so lines that came in while it was open are
    // saved too. The line about a failure is appended after that.
    if (const std::optional<QString> problem = saveWorkLogText(fileName, text()))
        appendLine(messages::workLogNotSaved.arg(fileName, *problem), CaretPolicy::ToEnd);
}

void WorkLog::openRecordFolder()
{
    if (!desktop_->openFolder(recorder_.folder()))
        appendLine(messages::recordFolderNotOpened.arg(recorder_.folder()), CaretPolicy::ToEnd);
}

} // namespace ork
