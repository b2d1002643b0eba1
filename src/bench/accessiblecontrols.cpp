#include "bench/accessiblecontrols.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QFocusFrame>
#include <QGroupBox>
#include <QMenu>

namespace ork {

using namespace Qt::StringLiterals;

namespace {

constexpr char windowProperty[] = "orkAccessibleControls";

// The children a reader should hear: shown ones, without the helpers Qt
// keeps out of the tree itself.
QList<QWidget*> shownChildren(const QWidget* parent)
{
    QList<QWidget*> shown;
    for (QObject* object : parent->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (child && !child->isWindow() && !child->isHidden() &&
            !qobject_cast<QFocusFrame*>(child) && !qobject_cast<QMenu*>(child))
            shown << child;
    }
    return shown;
}

// The window and its frames: only shown children.
class ShownChildrenOnly : public QAccessibleWidget {
public:
    ShownChildrenOnly(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    int childCount() const override { return int(shownChildren(widget()).size()); }
    QAccessibleInterface* child(int index) const override
    {
        const QList<QWidget*> shown = shownChildren(widget());
        return index >= 0 && index < shown.size()
                   ? QAccessible::queryAccessibleInterface(shown[index])
                   : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child)
            return -1;
        return int(shownChildren(widget()).indexOf(qobject_cast<QWidget*>(child->object())));
    }
    QString text(QAccessible::Text t) const override
    {
        auto* box = qobject_cast<QGroupBox*>(widget());
        if (t == QAccessible::Name && box && widget()->accessibleName().isEmpty())
            return box->title();
        return QAccessibleWidget::text(t);
    }
};

// A list box that a reader hears as its label (the buddy's labelled-by
// relation) and its chosen entry, which is its name, as Qt names a list box:
// Qt's Linux bridge passes a change of entry on as a change of name, and
// never passes on a value. Its description is the chosen entry's (a port's
// device); its list is its one child.
class NamedComboBox : public QAccessibleWidget {
public:
    explicit NamedComboBox(QComboBox* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}

    QComboBox* combo() const { return static_cast<QComboBox*>(widget()); }

    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override
    {
        return index == 0 ? QAccessible::queryAccessibleInterface(combo()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child && child->object() == combo()->view() ? 0 : -1;
    }
    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            return combo()->accessibleName().isEmpty() ? combo()->currentText()
                                                       : combo()->accessibleName();
        case QAccessible::Value:
            return combo()->currentText();
        case QAccessible::Description:
            if (const QString entry =
                    combo()->currentData(Qt::AccessibleDescriptionRole).toString();
                !entry.isEmpty())
                return entry;
            break;
        default:
            break;
        }
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = combo()->view()->isVisible();
        s.collapsed = !s.expanded;
        return s;
    }
    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString& action) override
    {
        if (action == showMenuAction() || action == pressAction())
            combo()->showPopup();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

QAccessibleInterface* controlInterface(const QString& className, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    // Once per object, for its own class; others keep Qt's interfaces.
    if (!widget || className != QLatin1StringView(object->metaObject()->className()) ||
        !widget->window()->property(windowProperty).toBool())
        return nullptr;
    if (widget->isWindow())
        return new ShownChildrenOnly(widget, QAccessible::Window);
    if (qobject_cast<QGroupBox*>(widget))
        return new ShownChildrenOnly(widget, QAccessible::Grouping);
    if (auto* combo = qobject_cast<QComboBox*>(widget); combo && !combo->isEditable())
        return new NamedComboBox(combo);
    return nullptr;
}

} // namespace

void useAccessibleControls(QWidget* window)
{
    static const bool installed = [] {
        QAccessible::installFactory(&controlInterface);
        return true;
    }();
    Q_UNUSED(installed);
    window->setProperty(windowProperty, true);
    // A control made before it was in the window (the form's scrolled part
    // is filled first and put in last) may have been given Qt's interface,
    // which Qt keeps: made again, it is this window's.
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    for (QWidget* widget : widgets) {
        if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
    }
}

} // namespace ork
