#pragma once

#include "link/portnumbering.h"

#include <QList>
#include <QString>

#include <functional>

namespace ork {

// The COM numbers kept between runs, in an INI file (group [ports], one
// "COMn=identity" line per number; the README describes it). The file is read
// and written only while it (or what its link leads to) is a regular file the
// user owns, of at most settingsSizeLimit bytes; anything else is left alone
// and the numbers are kept in memory for the run. Only the bench's groups
// ([ports], [provisional], [names]) are written; every other line stays.
class PortNumberStore {
public:
    // The user's file: $XDG_CONFIG_HOME/ork7350/ork7350-bench.ini.
    PortNumberStore();
    explicit PortNumberStore(QString fileName);

    struct Contents {
        PortNumbers numbers;
        // The file holds lines the numbering drops (COM99, an identity given
        // twice, damage): it is to be written afresh.
        bool needsRewrite = false;
    };
    // What the file holds; an unreadable or damaged file holds nothing usable.
    Contents read() const;
    PortAssignments load() const { return read().numbers.assignments; }
    PortNumbers loadNumbers() const { return read().numbers; }
    // Under the file's lock: `change` turns the numbers the file holds now into
    // the numbers to keep, which are then written (when they differ) and
    // returned. A file left alone: `change` works on this run's numbers.
    // `written`, when given, tells whether the file could be used.
    PortNumbers update(const std::function<PortNumbers(const PortNumbers&)>& change,
                       bool* written = nullptr) const;
    // Replaces the stored numbers; false when the file could not be written.
    bool save(const PortAssignments& assignments) const
    {
        return save(PortNumbers{assignments, {}, {}});
    }
    bool save(const PortNumbers& numbers) const;
    // The operator chose COMn: a number held provisionally is now theirs.
    void confirm(int portNumber) const;

    // Once for each file left alone (again when the reason changes, or after
    // the file was usable): one line saying why; empty
    // otherwise. For the window's work log or a command's error output.
    QString takeNotice() const;

private:
    QString fileName_;
};

// The line of the user's file, as PortNumberStore().takeNotice().
QString takePortSettingsNotice();

// The serial devices of this moment and the numbers they hold.
struct PortTable {
    QList<SerialDevice> present;
    PortAssignments assignments;
    std::map<int, QString> productNames;
};

// Numbers the devices in `present`, keeping what `store` holds, and stores
// the result when it changed.
PortTable refreshPortTable(const PortNumberStore& store, const QList<SerialDevice>& present);
// The same for this machine's devices and the user's file.
PortTable currentPortTable();

// What COMn opens on this machine now: $ORK7350_COM<n>, or the present device
// holding number n, or nothing.
ResolvedPort resolveSystemPort(int portNumber, const PortTable& table);
ResolvedPort resolveSystemPort(int portNumber);
// The operator chose COMn in the port list.
void confirmSystemPortNumber(int portNumber);

} // namespace ork
