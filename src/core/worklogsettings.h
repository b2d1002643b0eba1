#pragma once

#include <QString>

#include <optional>

namespace ork {

// The work log's switches, as its context menu sets them.
struct WorkLogSwitches {
    bool showTimes = false;   // 显示时间: the window shows each line's time too
    bool recordToFile = true; // 记录到文件: the work log is recorded on disk
    // 朗读工作记录: the log's lines are told to a screen reader; unset until
    // the operator chooses, and then on while a screen reader is running.
    std::optional<bool> announce;
    bool operator==(const WorkLogSwitches&) const = default;
};

// The switches kept between runs, in group [worklog] of the bench's settings
// file (the one the COM numbers are kept in); every other line of the file
// stays as it is.
class WorkLogSettings {
public:
    // The user's file: $XDG_CONFIG_HOME/ork7350/ork7350-bench.ini.
    WorkLogSettings();
    explicit WorkLogSettings(QString fileName);

    // What the file holds; a missing or damaged value reads as its default.
    WorkLogSwitches load() const;
    // False when the file could not be written.
    bool save(const WorkLogSwitches& switches) const;

private:
    QString fileName_;
};

} // namespace ork
