#pragma once

#include "core/timestamp.h"

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace ork {

// `text` with "`stamp` " in front of every line and every line break, of any
// kind the work log takes as one, as `lineEnd`. A last line without a break
// gets none.
QString stampLines(QStringView text, const QString& stamp, QStringView lineEnd);

// Where the work log is recorded: $XDG_STATE_HOME/ork7350/logs, or
// ~/.local/state/ork7350/logs when the variable is unset or not absolute.
QString workRecordFolder();

// The file name of a record started at `start`: its local time with the
// offset from UTC ("2026-12-31_11-24-17.661+0100.log"; "Z" for UTC), and
// "_02" to "_99" for further records of the same millisecond, so names sort
// in the order of their starts.
QString workRecordFileName(const QDateTime& start, int attempt = 1);

// Whether `fileName` is a record's name (of this version or an earlier one):
// only those are ever removed from the folder.
bool isWorkRecordFileName(QStringView fileName);

// The work log on disk: one file per bench start, each line with its time.
// A write hands its lines to the kernel before it returns, so a killed bench
// loses none; a thread of its own flushes them to the disk within a second,
// so the window never waits for the disk, and sleeps while nothing is
// written. A write the disk takes only part of
// is cut back to the last whole line, then the record stops. The folder is
// kept under a bound by the space its files take on the disk: the bench's
// own closed records are removed, oldest first, when the record starts and
// whenever the folder grows past it; a record another bench is writing is
// locked and kept, and so is every other file.
class WorkRecord {
public:
    static constexpr qint64 defaultBound = qint64(1) << 30;
    // A folder with more entries than this is not scanned on: it is taken
    // as full, so a start never reads a folder of any size.
    static constexpr int maxEntries = 20000;

    // Opens `folder` (created 0700 where missing, never through a link, its
    // missing parents 0700 too; made the user's alone where others could
    // write it) and a new file in it (0600, named by `start`). Null with
    // `error` set when the record can't be kept.
    static std::unique_ptr<WorkRecord> open(const QString& folder, const QDateTime& start,
                                            qint64 bound, QString* error);
    ~WorkRecord();
    WorkRecord(const WorkRecord&) = delete;
    WorkRecord& operator=(const WorkRecord&) = delete;

    // Writes each line of `text` with `at` in front. Returns why, when this
    // write stopped the record (a full disk, the bound); once stopped, the
    // record writes nothing more.
    std::optional<QString> write(const LineTime& at, QStringView text);
    bool isStopped() const { return stopped_; }
    QString filePath() const { return filePath_; }
    // What the opening changed, for the work log's one line; empty when nothing.
    QString notice() const { return notice_; }

private:
    WorkRecord(int folder, int file, QString filePath, QString fileName, qint64 bound,
               QString notice);
    // Removes the bench's closed records, oldest first, until the folder has
    // room for `incoming` more bytes within the bound; returns the bytes it
    // then takes on the disk.
    qint64 keepWithinBound(qint64 incoming);
    void syncEverySecond();

    const int folder_;
    const int file_;
    const QString filePath_;
    const QString fileName_;
    const qint64 bound_;
    const QString notice_;
    qint64 folderBytes_ = 0;
    qint64 fileBytes_ = 0;
    bool stopped_ = false;
    bool tooManyEntries_ = false;

    std::mutex syncMutex_;
    std::condition_variable syncWake_;
    bool closing_ = false;
    std::atomic<bool> unsynced_{false};
    std::thread syncer_;
};

} // namespace ork
