#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace ork {

// The chip's answer bytes the bench recognises.
namespace answer {
inline constexpr quint8 received = 0x41;
inline constexpr quint8 receptionFailed = 0x45;
inline constexpr quint8 initialised = 0x4A;
inline constexpr quint8 speaking = 0x4E;
inline constexpr quint8 idle = 0x4F;
inline constexpr quint8 usbAcknowledge = 0x5E;
inline constexpr quint8 receivedWasIdle = 0xAA;
inline constexpr quint8 receivedWasPaused = 0xAB;
inline constexpr quint8 receivedWasSpeaking = 0xAC;
inline constexpr quint8 hardwareQuerySpeaking = 0xAD;
// The software-version line is chosen on this byte, although the line's
// own text is labelled 58.
inline constexpr quint8 softwareVersion = 0x53;
} // namespace answer

// Text from outside the bench as a line of the work log may show it: every
// character that could end the line, rewrite what the terminal or the box
// shows, or hide what came, is written as an escape: C0 controls (line breaks
// included: the bench ends its own lines), DEL and C1 as \x1B, lone
// surrogates, the line and paragraph separators, the box's frame marks and
// the direction overrides as \u2028; a backslash itself as \\, so an
// escape always tells what came.
QString escapedForLog(QStringView text);

// The answer table's text for a byte on the serial link ("41  接收成功"), or
// nothing when the link ignores it. The software-version text quotes `wholeRead`,
// escaped.
std::optional<QString> serialAnswerText(quint8 byte, QStringView wholeRead);

// What an answer tells a sender about the frame it sent and the chip's state.
enum class AnswerMeaning {
    Received, // 41, and on USB AA to AC
    Refused,  // 45
    Speaking, // 4E
    Idle,     // 4F
    Version,  // the software version (serial only), its bytes after it
    Other,
};
AnswerMeaning answerMeaning(quint8 byte);

// One answer byte as a link read it, with its text from the answer table
// and what it means on that link; or a run of bytes of one read that no
// answer names, shown as one.
struct Answer {
    QByteArray bytes;
    std::optional<QString> text; // nothing for bytes the table does not list
    AnswerMeaning meaning = AnswerMeaning::Other;
    bool operator==(const Answer&) const = default;
};

// The answers of one serial read: each byte the table names (on serial only
// 41 means received), each run of bytes it does not name as one, and a
// version answer with the rest of the read, its text the version's bytes.
QList<Answer> serialAnswers(const QByteArray& read);

// The work-log line (ended by CR LF) for one examined character of a serial
// read, or nothing when the byte is not a serial answer. `wholeRead` is the
// text of the read, which the software-version line quotes.
std::optional<QString> serialAnswerLine(quint8 byte, QStringView hexPrefix, QStringView wholeRead);

// What byte 1 of a USB input report means to the bench.
struct UsbAnswer {
    std::optional<QString> line; // ended by CR LF
    bool acknowledges = false;   // 0x5E: ends the acknowledgement wait
};
UsbAnswer usbAnswer(quint8 byte);

// The answer lines of one serial read: at most its first two characters are
// examined (in the code page the chip's bytes are read in); the rest is dropped.
QString serialReadAnswerText(QByteArrayView read, QStringView hexPrefix);

} // namespace ork
