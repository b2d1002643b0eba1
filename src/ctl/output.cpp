#include "ctl/output.h"

#include "core/timestamp.h"
#include "protocol/commandframe.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace ork::ctl {

namespace {

QString jsonLine(QJsonObject object, const QDateTime& at, const char* event)
{
    object.insert(QStringLiteral("time"), timeStamp(at));
    object.insert(QStringLiteral("event"), QLatin1String(event));
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) +
           QLatin1Char('\n');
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
    const QString bytes = hexByteText(frame);
    if (!json_)
        return timeStamp(at) + QStringLiteral(" ----> ") + bytes + QLatin1Char('\n');
    return jsonLine({{QStringLiteral("size"), int(frame.size())}, {QStringLiteral("bytes"), bytes}},
                    at, "sent");
}

QString OutputFormat::answerReceived(const QDateTime& at, const Answer& answer) const
{
    const QString bytes = hexByteText(answer.bytes);
    if (!json_)
        return timeStamp(at) + QStringLiteral(" <---- ") + answer.text.value_or(bytes) +
               QLatin1Char('\n');
    return jsonLine({{QStringLiteral("bytes"), bytes},
                     {QStringLiteral("text"),
                      answer.text ? QJsonValue(*answer.text) : QJsonValue(QJsonValue::Null)},
                     {QStringLiteral("meaning"), meaningName(answer.meaning)}},
                    at, "answer");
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
