#include "ctl/output.h"

#include "core/timestamp.h"
#include "protocol/commandframe.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace ork::ctl {

namespace {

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
    return head + QLatin1String("\"time\":\"") + timeStamp(at) + QLatin1String("\"}\n");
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
    if (!json_)
        return timeStamp(at) + QStringLiteral(" ----> ") + hexByteText(frame) + QLatin1Char('\n');
    struct Last {
        QByteArray frame;
        QString head;
    };
    thread_local std::optional<Last> last;
    if (!last || last->frame != frame)
        last = Last{frame.toByteArray(), jsonHead({{QStringLiteral("size"), int(frame.size())},
                                                   {QStringLiteral("bytes"), hexByteText(frame)}},
                                                  "sent")};
    return withTime(last->head, at);
}

QString OutputFormat::answerReceived(const QDateTime& at, const Answer& answer) const
{
    if (!json_)
        return timeStamp(at) + QStringLiteral(" <---- ") +
               (answer.text ? *answer.text : hexByteText(answer.bytes)) + QLatin1Char('\n');
    struct Last {
        Answer answer;
        QString head;
    };
    thread_local std::optional<Last> last;
    if (!last || !(last->answer == answer))
        last = Last{answer,
                    jsonHead({{QStringLiteral("bytes"), hexByteText(answer.bytes)},
                              {QStringLiteral("text"), answer.text ? QJsonValue(*answer.text)
                                                                   : QJsonValue(QJsonValue::Null)},
                              {QStringLiteral("meaning"), meaningName(answer.meaning)}},
                             "answer")};
    return withTime(last->head, at);
}

QString OutputFormat::chipState(const QDateTime& at, AnswerMeaning state) const
{
    const QString name = meaningName(state);
    if (!json_)
        return timeStamp(at) + QStringLiteral(" state ") + name + QLatin1Char('\n');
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
    return timeStamp(at) + QLatin1Char(' ') + line;
}

} // namespace ork::ctl
