#include "ctl/output.h"

#include "core/timestamp.h"
#include "protocol/commandframe.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <initializer_list>
#include <optional>

namespace ork::ctl {

namespace {

// A moment as the lines show it, added to `line`. One taken in UTC (cheap
// to take, and what the run takes) is shown in local time: the local offset
// only changes on a whole minute, so the minute's stamp is kept and its
// seconds rewritten, with no conversion to local time for each line.
void appendStamp(QString& line, const QDateTime& at)
{
    if (at.timeSpec() != Qt::UTC) {
        line += timeStamp(at);
        return;
    }
    const qint64 moment = at.toMSecsSinceEpoch();
    const qint64 minute = MinuteStamp::minuteOf(moment);
    // Kept by the minute in UTC; the offset key is unused.
    thread_local MinuteStamp last;
    if (last.appendKept(line, minute, 0, int(moment - minute * 60000)))
        return;
    const QDateTime local = at.toLocalTime();
    const QString stamp = timeStamp(local);
    // Only an offset of whole minutes keeps the seconds of UTC.
    last.keep(minute, 0, local.offsetFromUtc() % 60 == 0 ? stamp : QString());
    line += stamp;
}

// A line of pieces and the stamp between them, in one allocation.
QString stampedLine(std::initializer_list<QStringView> before, const QDateTime& at,
                    std::initializer_list<QStringView> after)
{
    qsizetype size = 32; // the stamp
    for (const QStringView piece : before)
        size += piece.size();
    for (const QStringView piece : after)
        size += piece.size();
    QString line;
    line.reserve(size);
    for (const QStringView piece : before)
        line += piece;
    appendStamp(line, at);
    for (const QStringView piece : after)
        line += piece;
    return line;
}

// An event's JSON object up to its "time", which sorts after every other
// key and needs no escaping: "{…,". The same object gives the same text, so
// an event that repeats (the chip's 41, a stop frame) is written once.
QString jsonHead(QJsonObject object, const char* event)
{
    object.insert(QStringLiteral("event"), QLatin1String(event));
    QString head = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    head.back() = QLatin1Char(',');
    return head;
}

QString withTime(const QString& head, const QDateTime& at)
{
    return stampedLine({head, u"\"time\":\""}, at, {u"\"}\n"});
}

QString jsonLine(const QJsonObject& object, const QDateTime& at, const char* event)
{
    return withTime(jsonHead(object, event), at);
}

QString meaningName(AnswerMeaning meaning)
{
    switch (meaning) {
    case AnswerMeaning::Received:
        return QStringLiteral("received");
    case AnswerMeaning::Refused:
        return QStringLiteral("refused");
    case AnswerMeaning::Speaking:
        return QStringLiteral("speaking");
    case AnswerMeaning::Idle:
        return QStringLiteral("idle");
    case AnswerMeaning::Version:
        return QStringLiteral("version");
    case AnswerMeaning::Other:
        break;
    }
    return QStringLiteral("other");
}

} // namespace

QString OutputFormat::frameSent(const QDateTime& at, QByteArrayView frame) const
{
    // What goes with the stamp, kept for the next line of the same frame.
    struct Last {
        QByteArray frame;
        QString text;
    };
    thread_local std::optional<Last> lastOfFormat[2];
    std::optional<Last>& last = lastOfFormat[json_];
    if (!last || last->frame != frame) {
        const QString bytes = hexByteText(frame);
        last = Last{frame.toByteArray(),
                    json_ ? jsonHead({{QStringLiteral("size"), int(frame.size())},
                                      {QStringLiteral("bytes"), bytes}},
                                     "sent")
                          : QStringLiteral(" ----> ") + bytes + QLatin1Char('\n')};
    }
    return json_ ? withTime(last->text, at) : stampedLine({}, at, {last->text});
}

QString OutputFormat::answerReceived(const QDateTime& at, const Answer& answer) const
{
    struct Last {
        Answer answer;
        QString text;
    };
    thread_local std::optional<Last> lastOfFormat[2];
    std::optional<Last>& last = lastOfFormat[json_];
    if (!last || !(last->answer == answer)) {
        const QString bytes = hexByteText(answer.bytes);
        last = Last{
            answer,
            json_ ? jsonHead({{QStringLiteral("bytes"), bytes},
                              {QStringLiteral("text"), answer.text ? QJsonValue(*answer.text)
                                                                   : QJsonValue(QJsonValue::Null)},
                              {QStringLiteral("meaning"), meaningName(answer.meaning)}},
                             "answer")
                  : QStringLiteral(" <---- ") + answer.text.value_or(bytes) + QLatin1Char('\n')};
    }
    return json_ ? withTime(last->text, at) : stampedLine({}, at, {last->text});
}

QString OutputFormat::chipState(const QDateTime& at, AnswerMeaning state) const
{
    const QString name = meaningName(state);
    if (!json_)
        return stampedLine({}, at, {u" state ", name, u"\n"});
    return jsonLine({{QStringLiteral("state"), name}}, at, "state");
}

QString OutputFormat::exit(const QDateTime& at, int status, const QString& reason) const
{
    if (!json_)
        return {};
    return jsonLine({{QStringLiteral("status"), status},
                     {QStringLiteral("reason"),
                      reason.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(reason)}},
                    at, "exit");
}

QString OutputFormat::commandDone(const QDateTime& at, qsizetype line, const QString& command,
                                  int status, const QString& reason) const
{
    if (!json_)
        return {};
    return jsonLine({{QStringLiteral("line"), qint64(line)},
                     {QStringLiteral("command"), command},
                     {QStringLiteral("status"), status},
                     {QStringLiteral("reason"),
                      reason.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(reason)}},
                    at, "done");
}

QString OutputFormat::stamped(const QDateTime& at, const QString& line)
{
    return stampedLine({}, at, {u" ", line});
}

} // namespace ork::ctl
