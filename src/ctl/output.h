#pragma once

#include "protocol/chipanswers.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <optional>

namespace ork::ctl {

// The lines the tool prints, each ended by "\n": text for people, or one
// JSON object per line for programs. A moment given in UTC is shown in
// local time; one given in another zone or offset is shown in it.
class OutputFormat {
public:
    explicit OutputFormat(bool json) : json_(json) {}

    QString frameSent(const QDateTime& at, QByteArrayView frame) const;
    QString answerReceived(const QDateTime& at, const Answer& answer) const;
    // The chip's state after a status query: "idle" or "speaking".
    QString chipState(const QDateTime& at, AnswerMeaning state) const;
    // The run's outcome: JSON only (the text form says it on standard error).
    QString exit(const QDateTime& at, int status, const QString& reason) const;
    // A command of `run` ended: JSON only (the text form says a failure on
    // standard error).
    QString commandDone(const QDateTime& at, qsizetype line, const QString& command, int status,
                        const QString& reason) const;
    // A line of the log file: what was printed, or an error line, stamped.
    static QString stamped(const QDateTime& at, const QString& line);
    bool isJson() const { return json_; }

private:
    bool json_;
};

} // namespace ork::ctl
