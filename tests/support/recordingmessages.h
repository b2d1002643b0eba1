#pragma once

#include "bench/messagepresenter.h"

#include <QStringList>

// Keeps every message the window would have shown, so no box blocks a test.
class RecordingMessages final : public ork::MessagePresenter {
public:
    void show(QWidget*, const QString& text) override { shown << text; }
    QStringList shown;
};
