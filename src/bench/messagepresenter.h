#pragma once

#include <QString>

class QWidget;

namespace ork {

// How the window tells the operator something: a modal box with one OK
// button in the program, a recorder in tests.
class MessagePresenter {
public:
    virtual ~MessagePresenter() = default;
    virtual void show(QWidget* window, const QString& text) = 0;
};

class ModalMessagePresenter final : public MessagePresenter {
public:
    void show(QWidget* window, const QString& text) override;
};

} // namespace ork
