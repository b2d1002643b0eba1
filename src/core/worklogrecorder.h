#pragma once

#include "core/timestamp.h"
#include "core/worklogsettings.h"

#include <QLoggingCategory>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace ork {

// A trace of the record for support, off unless QT_LOGGING_RULES turns
// "ork.record.debug" on: where it goes, what it writes, why it stops.
Q_DECLARE_LOGGING_CATEGORY(recordTrace)

class WorkRecord;

// The work log's record on disk and the switches of its menu, without
// widgets: the work log box feeds it every text it appends, and shows the
// lines it is told (a record that can't be kept, that stopped, a folder made
// the user's alone). The switches are kept in the settings file.
class WorkLogRecorder {
public:
    using Tell = std::function<void(const QString& line)>;

    explicit WorkLogRecorder(Tell tell);
    ~WorkLogRecorder();
    WorkLogRecorder(const WorkLogRecorder&) = delete;
    WorkLogRecorder& operator=(const WorkLogRecorder&) = delete;

    // Reads the switches from `settings` and, unless the operator turned the
    // record off, starts a record in `folder`.
    void start(const QString& folder, const WorkLogSettings& settings = {});
    // Saves the switches; turning the record on starts a new record, turning
    // it off closes the one kept.
    void setSwitches(const WorkLogSwitches& switches);
    const WorkLogSwitches& switches() const { return switches_; }

    // Records `crLfText`, each line with `at`, while a record is kept; tells
    // once why it stopped.
    void write(const LineTime& at, const QString& crLfText);

    QString folder() const { return folder_; }
    // The file this run is recorded in; empty when there is none.
    QString filePath() const;

private:
    void open();

    Tell tell_;
    WorkLogSettings settings_;
    WorkLogSwitches switches_;
    QString folder_;
    std::unique_ptr<WorkRecord> record_;
};

// Writes `text` to `fileName` as UTF-8, for the user alone: a new file beside
// it, synced, then renamed over it, so a link there is replaced, not written
// through. Nothing on success, otherwise why not.
std::optional<QString> saveWorkLogText(const QString& fileName, const QString& text);

} // namespace ork
