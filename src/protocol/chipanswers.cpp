/*
 * Turns the chip's answer bytes, read over a serial line or from the USB bridge, into display text
 * and meanings. One table holds a text per link. The serial side has two ways in: serialAnswers
 * walks a read byte by byte into structured answers, while serialReadAnswerText decodes the read
 * first and builds log lines from its first characters. Nothing is kept between calls, so a
 * version answer split over two reads is not joined.
 */
#include "protocol/chipanswers.h"

#include <QStringDecoder>

namespace ork {

namespace {

// The answers the bench knows and the text each link shows; null where a
// link ignores the byte.
struct AnswerTexts {
    quint8 byte;
    const char16_t* serial;
    const char16_t* usb;
};

// The software version (53) and the USB acknowledgement (5E) are not listed, so callers must test
// for them before or beside the lookup.
constexpr AnswerTexts answerTable[] = {
    {answer::received, u"41  接收成功", u"<-0x41  接收成功"},
    {answer::receptionFailed, u"45  接收失败", u"<-0x45  接收失败"},
    {answer::initialised, u"4A  初始化成功回传", u"<-0x4A  初始化成功回传"},
    {answer::speaking, u"4E  芯片正在播音", u"<-0x4E  芯片正在播音"},
    {answer::idle, u"4F  芯片空闲", u"<-0x4F  芯片空闲"},
    {answer::receivedWasIdle, nullptr, u"<-0xAA接收成功，芯片原状态空闲"},
    {answer::receivedWasPaused, nullptr, u"<-0xAB接收成功，芯片原状态暂停"},
    {answer::receivedWasSpeaking, nullptr, u"<-0xAC接收成功，芯片原状态播音"},
    {answer::hardwareQuerySpeaking, nullptr, u"<-硬件查询，ORK6120处于播音状态"},
};

const AnswerTexts* answerTexts(quint8 byte)
{
    for (const AnswerTexts& texts : answerTable)
        if (texts.byte == byte)
            return &texts;
    return nullptr;
}

// Null means either that the byte is not in the table or that only USB shows it, as with AA to AD.
const char16_t* serialText(quint8 byte)
{
    const AnswerTexts* texts = answerTexts(byte);
    return texts ? texts->serial : nullptr;
}

const char16_t* usbText(quint8 byte)
{
    const AnswerTexts* texts = answerTexts(byte);
    return texts ? texts->usb : nullptr;
}

bool needsEscape(char32_t code)
{
    return code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x2028 || code == 0x2029 ||
           (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069) ||
           code == 0xFDD0 || code == 0xFDD1 || QChar::isSurrogate(code);
}

// Pads with zeros but never cuts: 0x7 at width 2 gives 07.
QString hexDigits(char32_t code, int width)
{
    return QString::number(uint(code), 16).rightJustified(width, QLatin1Char('0')).toUpper();
}

} // namespace

QString escapedForLog(QStringView text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            escaped += c;
            escaped += text[++i];
            continue;
        }
        const char32_t code = c.unicode();
        if (code == u'\\')
            escaped += QStringLiteral("\\\\");
        else if (!needsEscape(code))
            escaped += c;
        else if (code <= 0xFF)
            escaped += QStringLiteral("\\x") + hexDigits(code, 2);
        else
            escaped += QStringLiteral("\\u") + hexDigits(code, 4);
    }
    return escaped;
}

std::optional<QString> serialAnswerText(quint8 byte, QStringView wholeRead)
{
    if (byte == answer::softwareVersion)
        return QStringLiteral("58  软件版本号：").append(escapedForLog(wholeRead));
    if (const char16_t* text = serialText(byte))
        return QString::fromUtf16(text);
    return std::nullopt;
}

AnswerMeaning answerMeaning(quint8 byte)
{
    switch (byte) {
    case answer::received:
    case answer::receivedWasIdle:
    case answer::receivedWasPaused:
    case answer::receivedWasSpeaking:
        return AnswerMeaning::Received;
    case answer::receptionFailed:
        return AnswerMeaning::Refused;
    case answer::speaking:
        return AnswerMeaning::Speaking;
    case answer::idle:
        return AnswerMeaning::Idle;
    // 4A and AD end here, although AD's text speaks of playing, and so does 53: serialAnswers sets
    // Version itself.
    default:
        return AnswerMeaning::Other;
    }
}

QList<Answer> serialAnswers(const QByteArray& read)
{
    // Every byte is an answer up to a version answer, which takes the rest
    // of the read as its version text and so ends it.
    QList<Answer> answers;
    for (qsizetype i = 0; i < read.size(); ++i) {
        const char byte = read[i];
        if (quint8(byte) == answer::softwareVersion) {
            const QByteArray version = read.sliced(i);
            // The bytes keep the leading 53, but the text is decoded from the byte after it; a
            // lone 53 gives the label with nothing behind it.
            answers.append(
                {version,
                 QStringLiteral("58  软件版本号：") +
                     escapedForLog(QString(QStringDecoder("GBK").decode(version.sliced(1)))),
                 AnswerMeaning::Version});
            break;
        }
        std::optional<QString> text = serialAnswerText(quint8(byte), {});
        if (!text) {
            // Only an entry without text can be extended, so a named answer ends the run: 41 00 01
            // 4F becomes three answers, 41, 00 01 and 4F.
            if (!answers.isEmpty() && !answers.last().text)
                answers.last().bytes += byte;
            else
                answers.append({QByteArray(1, byte), std::nullopt, AnswerMeaning::Other});
            continue;
        }
        // AA to AC are the bridge's receipts; on a serial line they are noise.
        const AnswerMeaning meaning = quint8(byte) == answer::received ? AnswerMeaning::Received
                                      : answerMeaning(quint8(byte)) == AnswerMeaning::Received
                                          ? AnswerMeaning::Other
                                          : answerMeaning(quint8(byte));
        answers.append({QByteArray(1, byte), std::move(text), meaning});
    }
    return answers;
}

std::optional<QString> serialAnswerLine(quint8 byte, QStringView hexPrefix, QStringView wholeRead)
{
    const std::optional<QString> text = serialAnswerText(byte, wholeRead);
    if (!text)
        return std::nullopt;
    return QStringLiteral("<---- 返回：").append(hexPrefix).append(*text).append(u"\r\n");
}

UsbAnswer usbAnswer(quint8 byte)
{
    if (byte == answer::usbAcknowledge)
        return {std::nullopt, true};
    // A byte without USB text gives neither a line nor an acknowledgement.
    if (const char16_t* text = usbText(byte))
        return {QString::fromUtf16(text) + QStringLiteral("\r\n"), false};
    return {};
}

QString serialReadAnswerText(QByteArrayView read, QStringView hexPrefix)
{
    // The read is text in code page 936: a byte pair above 0x7F is one character.
    QStringDecoder decoder("GBK");
    const QString text = decoder.decode(read);
    QString lines;
    qsizetype examined = 0;
    // Counts characters, not UTF-16 units, and skipped ones count too: of 41 4F 4A the last gets
    // no line.
    for (qsizetype i = 0; i < text.size() && examined < 2; ++examined) {
        const char32_t code = text.at(i).isHighSurrogate() && i + 1 < text.size()
                                  ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
                                  : text.at(i).unicode();
        i += code > 0xFFFF ? 2 : 1;
        // Without this the cast to quint8 below would keep only the low byte, and a character such
        // as U+4E41 would pass for answer 41.
        if (code > 0x7F)
            continue;
        // The quoted text is the whole decoded read, so unlike in serialAnswers a version line
        // repeats the 53 as its letter S.
        if (auto line = serialAnswerLine(quint8(code), hexPrefix, text))
            lines += *line;
    }
    return lines;
}

} // namespace ork
