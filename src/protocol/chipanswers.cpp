#include "protocol/chipanswers.h"

#include <QStringDecoder>

namespace ork {

namespace {

const char16_t* serialText(quint8 byte)
{
    switch (byte) {
    case answer::received:
        return u"41  接收成功";
    case answer::receptionFailed:
        return u"45  接收失败";
    case answer::initialised:
        return u"4A  初始化成功回传";
    case answer::speaking:
        return u"4E  芯片正在播音";
    case answer::idle:
        return u"4F  芯片空闲";
    default:
        return nullptr;
    }
}

const char16_t* usbText(quint8 byte)
{
    switch (byte) {
    case answer::received:
        return u"<-0x41  接收成功";
    case answer::receptionFailed:
        return u"<-0x45  接收失败";
    case answer::initialised:
        return u"<-0x4A  初始化成功回传";
    case answer::speaking:
        return u"<-0x4E  芯片正在播音";
    case answer::idle:
        return u"<-0x4F  芯片空闲";
    case answer::receivedWasIdle:
        return u"<-0xAA接收成功，芯片原状态空闲";
    case answer::receivedWasPaused:
        return u"<-0xAB接收成功，芯片原状态暂停";
    case answer::receivedWasSpeaking:
        return u"<-0xAC接收成功，芯片原状态播音";
    case answer::hardwareQuerySpeaking:
        return u"<-硬件查询，ORK6120处于播音状态";
    default:
        return nullptr;
    }
}

} // namespace

std::optional<QString> serialAnswerLine(quint8 byte, QStringView hexPrefix, QStringView wholeRead)
{
    QString line = QStringLiteral("<---- 返回：");
    line += hexPrefix;
    if (byte == answer::softwareVersion) {
        line += QStringLiteral("58  软件版本号：");
        line += wholeRead;
    } else if (const char16_t* text = serialText(byte)) {
        line += QString::fromUtf16(text);
    } else {
        return std::nullopt;
    }
    return line + QStringLiteral("\r\n");
}

UsbAnswer usbAnswer(quint8 byte)
{
    if (byte == answer::usbAcknowledge)
        return {std::nullopt, true};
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
    for (qsizetype i = 0; i < text.size() && examined < 2; ++examined) {
        const char32_t code = text.at(i).isHighSurrogate() && i + 1 < text.size()
                                  ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
                                  : text.at(i).unicode();
        i += code > 0xFFFF ? 2 : 1;
        if (code > 0x7F)
            continue;
        if (auto line = serialAnswerLine(quint8(code), hexPrefix, text))
            lines += *line;
    }
    return lines;
}

} // namespace ork
