#include "bench/form1.h"

#include "bench/accessiblecontrols.h"
#include "ui_Form1.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFocusFrame>
#include <QKeyEvent>
#include <QShortcut>

namespace ork {

using namespace Qt::StringLiterals;

namespace {

// The keys the window's own controls lack.
class KeyboardFilter final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        // Tab leaves a text box; Ctrl+Tab is how a tab character gets in.
        if (auto* box = qobject_cast<QPlainTextEdit*>(watched)) {
            if (key->key() == Qt::Key_Tab && modifiers == Qt::ControlModifier) {
                if (!box->isReadOnly())
                    box->insertPlainText(u"\t"_s);
                return true;
            }
            return false;
        }
        // Return and Enter click a focused button, as Space does.
        if (auto* button = qobject_cast<QPushButton*>(watched)) {
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                modifiers == Qt::NoModifier) {
                if (!key->isAutoRepeat())
                    button->click();
                return true;
            }
        }
        return false;
    }
};

// Sees an open list take Esc. The list closes when Qt first asks it whether
// it wants the key; asked again (a screen reader's bridge sends each key on
// a second time) it is closed already, and Qt finds the window's shortcut
// for Esc, which would click 停止. The shortcut is told that this press was
// the list's. Watches the keys of the lists' popups.
class OpenListEscape final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject*, QEvent* event) override
    {
        // Qt asks whether the key is wanted (ShortcutOverride) before it
        // looks for a shortcut, and the list takes it then.
        if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress &&
            event->type() != QEvent::KeyRelease)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // Until the key is let go, or another one is pressed.
        if (key->key() != Qt::Key_Escape || event->type() == QEvent::KeyRelease) {
            if (!key->isAutoRepeat())
                taken_ = false;
            return false;
        }
        const QWidget* popup = QApplication::activePopupWidget();
        if (popup && qobject_cast<QComboBox*>(popup->parentWidget()))
            taken_ = true;
        return false;
    }
    bool takeEscape() { return std::exchange(taken_, false); }

private:
    bool taken_ = false;
};

// Keeps keys from a list's closed popup. With a screen reader on the bus,
// Qt's bridge lets the reader see each key press and sends it on again to
// where it was going: a Return that chose an entry and closed the list
// reaches the list's popup a second time and would choose the entry again
// (and send its frame twice). No one types into a popup that is not shown.
class ClosedListKeys final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool key =
            event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride;
        return key && !static_cast<QWidget*>(watched)->isVisible();
    }
};

// A button repaints itself at once when it is pressed and released by the
// mouse or the space bar, before it says it was clicked, and a repaint waits
// on the X server. The text request buttons paint when their events are
// handled instead, so their frame goes out first.
class PaintAfterHandling final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            if (auto* button = static_cast<QWidget*>(watched); button->updatesEnabled()) {
                button->setUpdatesEnabled(false);
                QMetaObject::invokeMethod(
                    button, [button] { button->setUpdatesEnabled(true); }, Qt::QueuedConnection);
            }
            break;
        default:
            break;
        }
        return false;
    }
};

} // namespace

void Form1::setUpKeyboard()
{
    // The bars take focus and move with the arrow keys, sending their tag as
    // a drag does. A scroll bar's keys run opposite to its value (they move
    // a page's content); these go the way their arrows point. The style
    // draws no focus on a bar, so a frame shows it.
    auto* barFocus = new QFocusFrame(this);
    for (QScrollBar* bar : {ui->HScroll1, ui->HScroll2, ui->HScroll3}) {
        bar->setFocusPolicy(Qt::StrongFocus);
        bar->setInvertedControls(false);
    }
    connect(qApp, &QApplication::focusChanged, barFocus, [barFocus](QWidget*, QWidget* now) {
        barFocus->setWidget(qobject_cast<QScrollBar*>(now));
    });

    // Tab follows the reading order the form gives (Form1.ui's tab stops).
    // The operator starts by typing the text.
    ui->Text3->setFocus();

    auto* keys = new KeyboardFilter(this);
    for (QPlainTextEdit* box :
         {static_cast<QPlainTextEdit*>(ui->Text3), static_cast<QPlainTextEdit*>(ui->Text5),
          static_cast<QPlainTextEdit*>(ui->Text4)}) {
        box->setTabChangesFocus(true);
        box->installEventFilter(keys);
    }
    for (QPushButton* button : findChildren<QPushButton*>())
        button->installEventFilter(keys);
    // 合成 and 缓存 give the focus to Text3 when they are done: a click
    // leaves it there, so the press repaints no focus change before the
    // frame goes out. Tab still reaches them.
    auto* paintLater = new PaintAfterHandling(this);
    for (QPushButton* button : {ui->Command6, ui->Command10}) {
        button->setFocusPolicy(Qt::TabFocus);
        button->installEventFilter(paintLater);
    }

    // 合成 and 停止 from anywhere in the window; the tooltip tells the keys.
    const std::pair<QPushButton*, QList<QKeySequence>> shortcuts[] = {
        {ui->Command6,
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}},
        {ui->Command7, {QKeySequence(Qt::Key_Escape)}}};
    // Both see a list's keys before the list's own handling of its popup.
    auto* listEscape = new OpenListEscape(this);
    auto* closedListKeys = new ClosedListKeys(this);
    for (QComboBox* list :
         {static_cast<QComboBox*>(ui->Combo1), ui->Combo2, ui->Combo4, ui->Combo5}) {
        list->view()->installEventFilter(listEscape);
        list->view()->installEventFilter(closedListKeys);
    }
    for (const auto& keyed : shortcuts) {
        // A structured binding can't be captured by the lambda under clang 14.
        QPushButton* const button = keyed.first;
        const QList<QKeySequence>& sequences = keyed.second;
        auto* shortcut = new QShortcut(this);
        shortcut->setKeys(sequences);
        connect(shortcut, &QShortcut::activated, button, [button, listEscape] {
            // An open list takes the keys first: Esc only closes it.
            if (listEscape->takeEscape())
                return;
            if (QWidget* popup = QApplication::activePopupWidget()) {
                if (auto* list = qobject_cast<QComboBox*>(popup->parentWidget()))
                    list->hidePopup();
                else
                    popup->close();
                return;
            }
            button->click();
        });
        button->setToolTip(
            u"%1 (%2)"_s.arg(button->text(), sequences.first().toString(QKeySequence::NativeText)));
    }
}

void Form1::setUpAccessibility()
{
    // The labels are their controls' buddies (Form1.ui): a reader hears a
    // list as its label and its chosen entry. A bar has no entry: its label
    // is its name (Qt would name it by its frame).
    for (QScrollBar* bar : {ui->HScroll1, ui->HScroll3, ui->HScroll2}) {
        for (const QLabel* label : findChildren<QLabel*>()) {
            if (label->buddy() == bar)
                bar->setAccessibleName(label->text());
        }
    }
}

} // namespace ork
