/*
 * Keeps the work log's file record in step with the operator's switches. start() loads the
 * switches and may open a record, setSwitches() saves them and opens or closes it, and write()
 * passes lines on while one is running. What the operator should know goes out through tell_, and
 * details go to the trace category. saveWorkLogText() stands apart and uses none of this state.
 */
#include "core/worklogrecorder.h"

#include "core/messages.h"
#include "core/workrecord.h"
#include "files/safefile.h"

namespace ork {

Q_LOGGING_CATEGORY(recordTrace, "ork.record", QtWarningMsg)

namespace {

QDebug operator<<(QDebug debug, const WorkLogSwitches& switches)
{
    const QDebugStateSaver saver(debug);
    debug.nospace() << "showTimes=" << switches.showTimes
                    << " recordToFile=" << switches.recordToFile << " announce="
                    << (switches.announce ? (*switches.announce ? "true" : "false") : "unset");
    return debug;
}

} // namespace

WorkLogRecorder::WorkLogRecorder(Tell tell) : tell_(std::move(tell)) {}

// Defined here because the header only forward-declares WorkRecord, and unique_ptr needs the
// complete type to delete it. The record itself goes after this body, with the members.
WorkLogRecorder::~WorkLogRecorder()
{
    if (record_)
        qCDebug(recordTrace) << "closed" << record_->filePath();
}

void WorkLogRecorder::start(const QString& folder, const WorkLogSettings& settings)
{
    folder_ = folder;
    settings_ = settings;
    switches_ = settings_.load();
    qCDebug(recordTrace) << "start: folder" << folder << "switches" << switches_;
    if (switches_.recordToFile)
        open();
}

void WorkLogRecorder::setSwitches(const WorkLogSwitches& switches)
{
    // Read before switches_ is replaced: only a change from off to on opens a record, so changing
    // another switch leaves the running one alone.
    const bool recordWasOn = switches_.recordToFile;
    switches_ = switches;
    // A failed save is only traced; the new switches still apply to this run.
    if (settings_.save(switches_))
        qCDebug(recordTrace) << "switches saved:" << switches_;
    else
        qCDebug(recordTrace) << "switches not written to the settings file:" << switches_;
    if (switches_.recordToFile && !recordWasOn) {
        open();
    } else if (!switches_.recordToFile && record_) {
        qCDebug(recordTrace) << "closed" << record_->filePath();
        record_.reset();
    }
}

void WorkLogRecorder::open()
{
    // Also the case when setSwitches() turns recording on before start() has given a folder. The
    // operator is not told.
    if (folder_.isEmpty()) {
        qCDebug(recordTrace) << "no folder: nothing recorded";
        return;
    }
    QString error;
    record_ =
        WorkRecord::open(folder_, QDateTime::currentDateTime(), WorkRecord::defaultBound, &error);
    // Told once the record is in place, so a line about the folder is
    // recorded too.
    if (record_)
        qCDebug(recordTrace) << "opened" << record_->filePath();
    else
        qCDebug(recordTrace) << "not kept:" << error;
    if (!record_)
        tell_(messages::recordNotKept.arg(error));
    else if (!record_->notice().isEmpty())
        tell_(messages::recordFolderTightened.arg(record_->notice()));
}

void WorkLogRecorder::write(const LineTime& at, const QString& crLfText)
{
    // Covers recording turned off, a record that could not be opened and one that has stopped.
    if (!record_ || record_->isStopped())
        return;
    // A stopped record stays open, to be closed with the window: closing
    // waits for the disk.
    const std::optional<QString> stopped = record_->write(at, crLfText);
    qCDebug(recordTrace).noquote() << lineStamp(at) << "wrote" << crLfText.size() << "characters";
    if (stopped) {
        qCDebug(recordTrace) << "stopped:" << *stopped;
        // The line told here may come back through write() when the log box shows it; the
        // isStopped() check then drops it.
        tell_(messages::recordStopped.arg(*stopped));
    }
}

QString WorkLogRecorder::filePath() const
{
    // A stopped record still gives its path, since record_ is kept until it is switched off or the
    // recorder goes.
    return record_ ? record_->filePath() : QString();
}

std::optional<QString> saveWorkLogText(const QString& fileName, const QString& text)
{
    // The name the operator chose gets a file of its own: a link there is
    // replaced, not written through, and whatever was there goes.
    Replacing how;
    how.owner = FileOwner::Anyone;
    how.throughLink = false;
    how.checkExisting = false;
    how.mode = 0600;
    const PathResult saved = replaceFileWith(fileName, text.toUtf8(), how);
    // The result is reversed from what a bool would suggest: a value means the text was not saved.
    if (saved.problem == PathProblem::None)
        return std::nullopt;
    return saved.reason();
}

} // namespace ork
