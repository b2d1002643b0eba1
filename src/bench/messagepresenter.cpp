/*
 * Shows a text in a modal box titled after its window, returning only once it is closed.
 */
#include "bench/messagepresenter.h"

#include <QMessageBox>
#include <QWidget>

namespace ork {

void ModalMessagePresenter::show(QWidget* window, const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, window ? window->windowTitle() : QString(), text,
                    QMessageBox::Ok, window);
    box.exec();
}

} // namespace ork
