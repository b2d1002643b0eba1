#pragma once

#include "bench/form1.h"
#include "bench/portcombobox.h"
#include "bench/textentrybox.h"
#include "support/recordingmessages.h"

#include <QAbstractButton>
#include <QByteArray>
#include <QPlainTextEdit>
#include <QTest>

#include <memory>

// The tests name the window's classes as its own code does.
using ork::CaretPolicy;
using ork::Form1;
using ork::PortComboBox;
using ork::TextEntryBox;
using ork::WorkLog;

// A Form1 with its messages recorded and, optionally, COM1 on a pty and the
// USB bridge played by a test double.
struct BenchWindow {
    explicit BenchWindow(const QString& com1Device = QStringLiteral("/nonexistent/ork7350-com1"),
                         ork::HidBackend* hid = nullptr)
    {
        qputenv("ORK7350_COM1", com1Device.toLocal8Bit());
        window = std::make_unique<Form1>(&messages, nullptr, hid);
    }
    explicit BenchWindow(ork::HidBackend& hid)
        : BenchWindow(QStringLiteral("/nonexistent/ork7350-com1"), &hid)
    {
    }

    template <typename T = QWidget> T* control(const char* name) const
    {
        return window->findChild<T*>(QString::fromLatin1(name));
    }
    void click(const char* buttonName) const
    {
        QTest::mouseClick(control<QAbstractButton>(buttonName), Qt::LeftButton);
    }
    // The work log without the line that says, once, that frames stay here
    // while COM1 is the missing default device: the echoes are what most
    // tests look at. `fullLog()` is everything.
    QString log() const
    {
        QString text = fullLog();
        const qsizetype at = text.indexOf(missingPortLine);
        if (at >= 0)
            text.remove(at, missingPortLine.size());
        return text;
    }
    QString fullLog() const { return window->workLogText(); }
    static inline const QString missingPortLine =
        QStringLiteral("串口未打开（/nonexistent/ork7350-com1 不存在），数据帧没有发出；"
                       "请在端口号中选择开发板所在的端口\r\n");

    RecordingMessages messages;
    std::unique_ptr<Form1> window;
};
