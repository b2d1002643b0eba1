#pragma once

#include "protocol/chipanswers.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <optional>

namespace ork::ctl {

// One answer byte as the link read it, with its text from the answer table.
struct Answer {
    quint8 byte = 0;
    std::optional<QString> text; // nothing for a byte the table does not list
    bool operator==(const Answer&) const = default;
};

// The lines the tool prints, each ended by "\n": text for people, or one
// JSON object per line for programs.
class OutputFormat {
public:
    explicit OutputFormat(bool json) : json_(json) {}

    QString frameSent(const QDateTime& at, QByteArrayView frame) const;
    QString answerReceived(const QDateTime& at, const Answer& answer) const;
    // The chip's state after a status query: "idle" or "speaking".
    QString chipState(const QDateTime& at, AnswerMeaning state) const;

private:
    bool json_;
};

} // namespace ork::ctl
