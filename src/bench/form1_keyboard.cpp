#include "bench/form1.h"

#include "bench/accessiblecontrols.h"
#include "ui_Form1.h"

#include <QApplication>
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
    for (const auto& [button, sequences] : shortcuts) {
        auto* shortcut = new QShortcut(this);
        shortcut->setKeys(sequences);
        connect(shortcut, &QShortcut::activated, button, &QPushButton::click);
        button->setToolTip(
            u"%1 (%2)"_s.arg(button->text(), sequences.first().toString(QKeySequence::NativeText)));
    }
}

void Form1::setUpAccessibility()
{
    // A label names the control beside it: its buddy, and its name for a
    // reader (Qt would name a list by its entry, a bar by its frame).
    const std::pair<QLabel*, QWidget*> labelled[] = {
        {ui->Label9, ui->Combo1},  {ui->Label10, ui->Combo2},  {ui->Label8, ui->Combo4},
        {ui->Label13, ui->Combo5}, {ui->Label1, ui->HScroll1}, {ui->Label3, ui->HScroll3},
        {ui->Label2, ui->HScroll2}};
    for (const auto& [label, control] : labelled) {
        label->setBuddy(control);
        QString name = label->text();
        while (name.endsWith(u'：') || name.endsWith(u':'))
            name.chop(1);
        control->setAccessibleName(name);
    }
}

} // namespace ork
