/*
 * Checks the lines that OutputFormat prints for a run's events. The first test hands a QJsonObject
 * to wholeObject and lets Qt serialise it, so escaping and key order in the expected line are Qt's
 * own. The second gives the same moment in UTC and in local time and wants equal lines, plain and
 * JSON. It changes the process's TZ variable, which has to be saved before its loops and put back
 * after them.
 */
#include "core/timestamp.h"
#include "ctl/output.h"
#include "protocol/commandframe.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

using namespace ork;
using namespace ork::ctl;

// The line Qt writes for the whole object, its time and event among the keys.
QString wholeObject(QJsonObject object, const QDateTime& at, const char* event)
{
    // QJsonObject keeps its keys sorted, so time and event land among the others by name, however
    // late they are inserted.
    object.insert(QStringLiteral("time"), timeStamp(at));
    object.insert(QStringLiteral("event"), QLatin1String(event));
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) +
           QLatin1Char('\n');
}

TEST(JsonLines, EveryEventReadsAsItsWholeObjectWhateverCameBefore)
{
    // One formatter serves the whole run, so anything it kept from an earlier line would show up
    // in a later one.
    const OutputFormat json(true);
    const QDateTime start(QDate(2026, 12, 31), QTime(11, 24, 17, 661), QTimeZone(3600));
    // The length is given because the second byte is NUL: a conversion from the bare literal would
    // stop after FD.
    const QByteArray stop("\xFD\x00\x01\x02", 4);
    const QByteArray tag("\xFD\x00\x06\x01\x01[v3]", 9);
    const Answer received{"\x41", QStringLiteral("41  接收成功"), AnswerMeaning::Received};
    const Answer unknown{"\x7E\"\\", std::nullopt, AnswerMeaning::Other};
    const Answer quoted{"\x41", QStringLiteral("a \"quoted\"\n\\ text"), AnswerMeaning::Received};
    const auto sent = [](QByteArrayView frame) {
        return QJsonObject{{QStringLiteral("size"), int(frame.size())},
                           {QStringLiteral("bytes"), hexByteText(frame)}};
    };
    // The meaning is fixed to received; a caller with another answer overwrites it.
    const auto heard = [](const Answer& answer) {
        return QJsonObject{{QStringLiteral("bytes"), hexByteText(answer.bytes)},
                           {QStringLiteral("text"),
                            answer.text ? QJsonValue(*answer.text) : QJsonValue(QJsonValue::Null)},
                           {QStringLiteral("meaning"), QStringLiteral("received")}};
    };
    // In a row, as a run prints them: repeats, changes and back again.
    for (int step = 0; step < 3; ++step) {
        // 61001 ms moves minute, second and millisecond together: 11:24:17.661, 11:25:18.662,
        // 11:26:19.663.
        const QDateTime at = start.addMSecs(step * 61001);
        EXPECT_EQ(json.frameSent(at, stop), wholeObject(sent(stop), at, "sent"));
        EXPECT_EQ(json.frameSent(at.addMSecs(1), stop),
                  wholeObject(sent(stop), at.addMSecs(1), "sent"));
        // Time steps back by a millisecond here while the frame changes, so neither may be carried
        // over from the line before.
        EXPECT_EQ(json.frameSent(at, tag), wholeObject(sent(tag), at, "sent"));
        EXPECT_EQ(json.answerReceived(at, received), wholeObject(heard(received), at, "answer"));
        EXPECT_EQ(json.answerReceived(at.addMSecs(7), received),
                  wholeObject(heard(received), at.addMSecs(7), "answer"));
        EXPECT_EQ(json.answerReceived(at, quoted), wholeObject(heard(quoted), at, "answer"));
        QJsonObject other = heard(unknown);
        other.insert(QStringLiteral("meaning"), QStringLiteral("other"));
        EXPECT_EQ(json.answerReceived(at, unknown), wholeObject(other, at, "answer"));
        EXPECT_EQ(json.chipState(at, AnswerMeaning::Idle),
                  wholeObject({{QStringLiteral("state"), QStringLiteral("idle")}}, at, "state"));
        EXPECT_EQ(json.commandDone(at, 12, QStringLiteral("say \"合成\""), 2,
                                   QStringLiteral("line 12: why")),
                  wholeObject({{QStringLiteral("line"), 12},
                               {QStringLiteral("command"), QStringLiteral("say \"合成\"")},
                               {QStringLiteral("status"), 2},
                               {QStringLiteral("reason"), QStringLiteral("line 12: why")}},
                              at, "done"));
        // An empty reason reads as null, not as an empty string.
        EXPECT_EQ(json.exit(at, 0, {}),
                  wholeObject({{QStringLiteral("status"), 0},
                               {QStringLiteral("reason"), QJsonValue(QJsonValue::Null)}},
                              at, "exit"));
    }
}

// The run takes its moments in UTC; every line shows them in local time,
// as a moment in local time is shown, also across a change of offset and in
// a zone whose offset is not whole minutes.
TEST(OutputLines, AMomentInUtcReadsAsTheSameMomentInLocalTime)
{
    // qgetenv gives an empty array for an unset TZ and for an empty one alike, so the flag is
    // needed to restore the right state.
    const QByteArray zoneBefore = qgetenv("TZ");
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    const QByteArray stop("\xFD\x00\x01\x02", 4);
    const Answer received{"\x41", QStringLiteral("41  接收成功"), AnswerMeaning::Received};
    struct Case {
        const char* zone;
        QDateTime first; // in UTC
    };
    const Case cases[] = {
        // Summer time begins at 01:00 UTC.
        {"Europe/Berlin", QDateTime(QDate(2026, 3, 29), QTime(0, 59, 58, 995), Qt::UTC)},
        {"Asia/Kolkata", QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59, 999), Qt::UTC)},
        // Amsterdam's offset was 00:19:32 then.
        {"Europe/Amsterdam", QDateTime(QDate(1935, 6, 1), QTime(12, 0, 59, 500), Qt::UTC)},
    };
    for (const Case& test : cases) {
        qputenv("TZ", test.zone);
        for (const bool asJson : {false, true}) {
            const OutputFormat format(asJson);
            // Berlin starts at 58.995 s: 4 ms stays within the second (58.999), 1000 ms enters the
            // next, and 60000 ms gives 01:00:58.995 UTC, past the change, so local time has jumped
            // from 01:59 to 03:00. For Kolkata 1 ms already crosses into the next UTC year, at
            // 05:30 local time.
            for (const qint64 step : {0, 1, 4, 1000, 1001, 60000, 60001, 3600000}) {
                const QDateTime utc = test.first.addMSecs(step);
                const QDateTime local = utc.toLocalTime();
                SCOPED_TRACE(qPrintable(QStringLiteral("%1 %2 %3")
                                            .arg(QLatin1String(test.zone), timeStamp(local))
                                            .arg(asJson)));
                EXPECT_EQ(format.frameSent(utc, stop), format.frameSent(local, stop));
                EXPECT_EQ(format.answerReceived(utc, received),
                          format.answerReceived(local, received));
                EXPECT_EQ(format.chipState(utc, AnswerMeaning::Idle),
                          format.chipState(local, AnswerMeaning::Idle));
                EXPECT_EQ(format.commandDone(utc, 3, QStringLiteral("stop"), 0, {}),
                          format.commandDone(local, 3, QStringLiteral("stop"), 0, {}));
                EXPECT_EQ(OutputFormat::stamped(utc, QStringLiteral("a line\n")),
                          OutputFormat::stamped(local, QStringLiteral("a line\n")));
            }
        }
    }
    // The checks above are EXPECTs, which don't return on failure, so a mismatch still leads here
    // and later tests see the zone they started with.
    if (hadZone)
        qputenv("TZ", zoneBefore);
    else
        qunsetenv("TZ");
}

} // namespace
