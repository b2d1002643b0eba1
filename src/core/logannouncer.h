#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <chrono>
#include <functional>
#include <optional>

namespace ork {

// How much a work log line matters when a flood of lines is summed up.
enum class LineWeight {
    Report,  // an answer, a note: the latest one stands for the rest
    Problem, // a frame that did not go out, a lost port: never hidden by later reports
};

// What a frame is, in a few words: its command and its length, never its
// bytes ("合成帧，9 字节"; a synthesis frame carrying voice tags only is a
// "标记帧"; bytes that are no command frame are "9 字节").
QString spokenFrame(QByteArrayView frame);

// A work log line as it is spoken: the arrows that mark its direction
// ("<---- ", "----> ") left off, and a long line cut short.
QString spokenLine(QStringView line);

// Roughly how long a screen reader takes to speak `text`, so that
// announcements do not pile up in its queue.
std::chrono::milliseconds speakingTime(QStringView text);

// Decides what the work log tells a screen reader, and when: everything it
// is given is said, but at most one announcement each half second, and no
// sooner than the last one takes to speak. What comes meanwhile waits and is
// said together; a flood is summed up ("…。又有 37 行，最后：…") in a
// bounded amount of memory, never queued. The drain's progress is said at a
// slower pace, only its latest state.
class LogAnnouncer {
public:
    // A monotonic clock.
    using Clock = std::function<std::chrono::milliseconds()>;

    static constexpr std::chrono::milliseconds minimumGap{500};
    static constexpr std::chrono::milliseconds progressGap{3000};
    // Up to this many waiting items are said in full, more are summed up.
    static constexpr int itemsSaidInFull = 3;

    explicit LogAnnouncer(Clock clock);

    // A frame was echoed.
    void addFrame(QByteArrayView frame);
    // Lines separated by LF or CR LF; empty ones are not said.
    void addLines(QStringView text, LineWeight weight);
    // The drain's progress: replaces any progress not yet said.
    void setProgress(const QString& text);
    // The drain is over: its progress is not said any more.
    void endProgress();
    // Nothing that waits is said.
    void discard();
    // The operator pressed a key or a mouse button: the screen reader cut
    // the speech short, so the next announcement need not wait for it.
    void speechCutShort();

    // How long until an announcement is due (zero: now); empty when nothing waits.
    std::optional<std::chrono::milliseconds> due() const;
    // The announcement due now, or an empty string; what it says no longer waits.
    QString take();

private:
    void add(const QString& spoken, LineWeight weight, bool isFrame);
    QString summary() const;

    Clock clock_;
    // What waits: the first few items in full, then only counts and the
    // lines that stand for the rest.
    QStringList firstItems_;
    bool firstIsFrame_ = false;
    int waitingFrames_ = 0;
    int waitingLines_ = 0;
    QString lastItem_;
    QString lastProblem_;
    bool problemWaits_ = false;
    QString progress_;
    // When the last announcement was made and when the next one may be.
    std::optional<std::chrono::milliseconds> lastSaid_;
    std::chrono::milliseconds nextAllowed_{0};
    std::optional<std::chrono::milliseconds> lastProgressSaid_;
};

} // namespace ork
