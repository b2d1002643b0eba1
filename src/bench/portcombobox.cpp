/*
 * Signals before the list opens, so directly connected slots run first.
 */
#include "bench/portcombobox.h"

namespace ork {

void PortComboBox::showPopup()
{
    emit popupAboutToShow();
    QComboBox::showPopup();
}

} // namespace ork
