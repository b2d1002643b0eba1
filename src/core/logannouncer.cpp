/*
 * Turns frames and log lines into short spoken phrases and paces them for a screen reader.
 * addFrame() and addLines() shorten what they get and pass it to add(), which keeps the first
 * items in full and only counts beyond them. The caller asks due() how long to wait, then take()
 * builds one text through summary(), empties the waiting state and sets the earliest time for the
 * next. Progress text runs beside this with its own, slower gap.
 */
#include "core/logannouncer.h"

#include "protocol/commandframe.h"

#include <QStringList>

#include <algorithm>

namespace ork {

using namespace std::chrono_literals;

namespace {

// A line longer than this is cut: the log holds the rest.
constexpr qsizetype spokenCharacters = 80;

QString commandWord(quint8 command)
{
    // A byte that matches no case falls out of the switch and gives an empty string, which
    // spokenFrame() takes as "not a command frame".
    switch (CommandCode(command)) {
    case CommandCode::Synthesis:
        return QStringLiteral("合成");
    case CommandCode::Stop:
        return QStringLiteral("停止");
    case CommandCode::Pause:
        return QStringLiteral("暂停");
    case CommandCode::Resume:
        return QStringLiteral("恢复");
    case CommandCode::StatusQuery:
        return QStringLiteral("查询");
    case CommandCode::Sleep:
        return QStringLiteral("睡眠");
    case CommandCode::CacheStore:
        return QStringLiteral("缓存存储");
    case CommandCode::CachePlay:
        return QStringLiteral("缓存播放");
    case CommandCode::WakeUp:
        return QStringLiteral("唤醒");
    }
    return {};
}

// A synthesis frame whose text is voice tags only ("[v5]", "[s3][t6]"), as
// the bars send: its text byte follows the encoding byte.
bool carriesTagsOnly(QByteArrayView frame)
{
    // Five bytes come before the text: header, two of length, command and encoding. The qMin keeps
    // sliced() within range for a shorter frame, which then yields an empty text.
    const QByteArrayView text = frame.sliced(qMin<qsizetype>(5, frame.size()));
    if (text.size() < 3 || text.front() != '[' || text.back() != ']')
        return false;
    // Bytes from 0x80 up fail whether char is signed or not: as signed values they are below 0x20,
    // as unsigned ones above 0x7E.
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

} // namespace

QString spokenFrame(QByteArrayView frame)
{
    const QString length = QStringLiteral("%1 字节").arg(frame.size());
    // The command is read at index 3, so four bytes are the least that can be named.
    if (frame.size() < 4 || quint8(frame[0]) != frameHeader)
        return length;
    const quint8 command = quint8(frame[3]);
    QString word = commandWord(command);
    if (word.isEmpty())
        return length;
    if (CommandCode(command) == CommandCode::Synthesis && carriesTagsOnly(frame))
        word = QStringLiteral("标记");
    return QStringLiteral("%1帧，%2").arg(word, length);
}

QString spokenLine(QStringView line)
{
    qsizetype start = 0;
    while (start < line.size() && (line[start] == u'<' || line[start] == u'-' ||
                                   line[start] == u'>' || line[start].isSpace()))
        ++start;
    QStringView spoken = line.sliced(start).trimmed();
    if (spoken.size() <= spokenCharacters)
        return spoken.toString();
    // If the 80th UTF-16 unit is the first half of a surrogate pair, the cut moves back to 79 so
    // that the pair isn't split.
    qsizetype cut = spokenCharacters;
    if (spoken[cut - 1].isHighSurrogate())
        --cut;
    return spoken.first(cut).toString() + QStringLiteral("…");
}

std::chrono::milliseconds speakingTime(QStringView text)
{
    // "合成帧，9 字节" counts five Chinese characters and one digit: 5 * 180 + 70 = 970 ms. Punctuation
    // and spaces add nothing.
    std::chrono::milliseconds time{0};
    for (const QChar c : text) {
        if (c.unicode() >= 0x2E80 && !c.isPunct() && !c.isSpace())
            time += 180ms; // a Chinese syllable
        else if (c.isLetterOrNumber())
            time += 70ms;
    }
    return time;
}

LogAnnouncer::LogAnnouncer(Clock clock) : clock_(std::move(clock)) {}

void LogAnnouncer::addFrame(QByteArrayView frame)
{
    add(spokenFrame(frame), LineWeight::Report, true);
}

void LogAnnouncer::addLines(QStringView text, LineWeight weight)
{
    // Only the lines that may be said are made into strings: a pasted
    // megabyte costs a scan, not a copy per line.
    QStringView lastLine;
    int counted = 0;
    for (QStringView line : text.tokenize(u'\n')) {
        if (line.trimmed().isEmpty())
            continue;
        // Once the first items are full, a report can only matter as the last one or as a count,
        // so it is not converted. Problems always go through add(), which must remember the latest
        // of them.
        if (firstItems_.size() < itemsSaidInFull || weight == LineWeight::Problem) {
            add(spokenLine(line), weight, false);
            continue;
        }
        lastLine = line;
        ++counted;
    }
    if (counted > 0) {
        // add() counts the last line itself. With nothing waiting, 40 plain reports give 3 added
        // in the loop and 37 counted here: 3 + 36 + 1 = 40.
        waitingLines_ += counted - 1;
        add(spokenLine(lastLine), weight, false);
    }
}

void LogAnnouncer::add(const QString& spoken, LineWeight weight, bool isFrame)
{
    // A line made of arrows alone is empty after spokenLine() and must not take up a place.
    if (spoken.isEmpty())
        return;
    // summary() says the first item in full and has to know which of the two counts to take it
    // from.
    if (firstItems_.isEmpty())
        firstIsFrame_ = isFrame;
    if (firstItems_.size() < itemsSaidInFull)
        firstItems_ << spoken;
    (isFrame ? waitingFrames_ : waitingLines_) += 1;
    lastItem_ = spoken;
    if (weight == LineWeight::Problem) {
        lastProblem_ = spoken;
        problemWaits_ = true;
    }
}

void LogAnnouncer::setProgress(const QString& text)
{
    progress_ = text;
}

void LogAnnouncer::endProgress()
{
    // Forgetting when progress was last said lets the next drain's first progress go out without
    // waiting for progressGap.
    progress_.clear();
    lastProgressSaid_.reset();
}

void LogAnnouncer::discard()
{
    firstItems_.clear();
    waitingFrames_ = waitingLines_ = 0;
    lastItem_.clear();
    lastProblem_.clear();
    problemWaits_ = false;
    // nextAllowed_ stays as it is: the announcement already made may still be being spoken.
    endProgress();
}

void LogAnnouncer::speechCutShort()
{
    // The min can only bring the next announcement forward. After a 970 ms text said at 1000,
    // nextAllowed_ drops from 1970 to 1500, so minimumGap still holds.
    if (lastSaid_)
        nextAllowed_ = std::min(nextAllowed_, *lastSaid_ + minimumGap);
}

std::optional<std::chrono::milliseconds> LogAnnouncer::due() const
{
    const std::chrono::milliseconds now = clock_();
    std::chrono::milliseconds at = nextAllowed_;
    // progressGap delays the answer only when progress is all that waits; frames and lines need
    // only nextAllowed_.
    if (waitingFrames_ + waitingLines_ == 0) {
        if (progress_.isEmpty())
            return std::nullopt;
        if (lastProgressSaid_)
            at = std::max(at, *lastProgressSaid_ + progressGap);
    }
    return std::max(at - now, 0ms);
}

QString LogAnnouncer::summary() const
{
    const int waiting = waitingFrames_ + waitingLines_;
    // Up to this count firstItems_ still holds every waiting item, so joining them loses nothing.
    if (waiting <= itemsSaidInFull)
        return firstItems_.join(QStringLiteral("。"));
    // The first item in full, the rest counted, and the line that stands
    // for them: the last problem, else the last line.
    QString text = firstItems_.front();
    // With 38 lines and no frames waiting, the first is said in full and moreLines is 37.
    const int moreFrames = waitingFrames_ - (firstIsFrame_ ? 1 : 0);
    const int moreLines = waitingLines_ - (firstIsFrame_ ? 0 : 1);
    QStringList counts;
    if (moreFrames > 0)
        counts << QStringLiteral("%1 帧").arg(moreFrames);
    if (moreLines > 0)
        counts << QStringLiteral("%1 行").arg(moreLines);
    text += QStringLiteral("。又有 ") + counts.join(QStringLiteral("、"));
    // When the last problem is also the first item, it has just been said, and neither ending is
    // added.
    if (problemWaits_ && lastProblem_ != firstItems_.front())
        text += QStringLiteral("，其中：") + lastProblem_;
    else if (!problemWaits_)
        text += QStringLiteral("，最后：") + lastItem_;
    return text;
}

QString LogAnnouncer::take()
{
    const std::optional<std::chrono::milliseconds> wait = due();
    if (!wait || *wait > 0ms)
        return {};
    const std::chrono::milliseconds now = clock_();
    QString text;
    if (waitingFrames_ + waitingLines_ > 0)
        text = summary();
    // Checked again because waiting items alone can make due() return zero. Progress whose gap has
    // not passed is then left in progress_ for a later call.
    const bool progressDue =
        !progress_.isEmpty() && (!lastProgressSaid_ || now >= *lastProgressSaid_ + progressGap);
    if (progressDue) {
        if (!text.isEmpty())
            text += QStringLiteral("。");
        text += progress_;
        progress_.clear();
        lastProgressSaid_ = now;
    }
    firstItems_.clear();
    waitingFrames_ = waitingLines_ = 0;
    lastItem_.clear();
    lastProblem_.clear();
    problemWaits_ = false;
    if (text.isEmpty())
        return text;
    lastSaid_ = now;
    // "合成帧，9 字节" blocks the next announcement for 970 ms, while a text of two digits (140 ms)
    // still blocks it for minimumGap.
    nextAllowed_ = now + std::max(minimumGap, speakingTime(text));
    return text;
}

} // namespace ork
