#pragma once

#include "bench/form1.h"
#include "support/recordingmessages.h"

#include <QAbstractButton>
#include <QByteArray>
#include <QPlainTextEdit>
#include <QTest>

#include <memory>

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
    QString log() const { return window->workLogText(); }

    RecordingMessages messages;
    std::unique_ptr<Form1> window;
};
