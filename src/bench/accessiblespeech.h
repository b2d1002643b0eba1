#pragma once

#include <QStringList>

class QLabel;
class QWidget;

namespace ork {

// What a screen reader is told beyond Qt's own interfaces:
// - a label marked as a notification has that role: Orca speaks it whenever
//   it is shown, wherever the focus is (Qt 6.4 has no announcement event of
//   its own). Mark it before anything asks for its interface: Qt makes the
//   interface once and keeps it for the label's life;
// - the tag bars of `window` (by object name) have as their value the number
//   their tag carries, the bar's position less one, so what is heard is what
//   is sent. Call before the window creates the bars.
// Call after the QApplication exists: a factory installed before it is never asked.
void markAsNotification(QLabel* label);
void useTagBarValues(QWidget* window, const QStringList& barNames);

} // namespace ork
