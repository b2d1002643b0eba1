#pragma once

#include "chip/chipmodel.h"

#include <QList>

// Keeps every event the chip model reports, in order.
class BoardEventRecorder final : public ork::sim::ChipObserver {
public:
    void reported(const ork::sim::BoardEvent& event) override { events.append(event); }
    QList<ork::sim::BoardEvent> events;
};
