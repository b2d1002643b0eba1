#pragma once

#include <QComboBox>

namespace ork {

// Combo1: says when its list is about to drop down, so the devices behind the
// entries can be looked up again (a board plugged in after start-up).
class PortComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;

    void showPopup() override;

signals:
    void popupAboutToShow();
};

} // namespace ork
