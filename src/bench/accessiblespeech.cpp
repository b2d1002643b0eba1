/*
 * Gives Qt accessible interfaces of its own for marked labels and for scroll bars named in a list.
 * The marks are dynamic properties, one on the label itself and one on the bar's window, and a
 * single factory reads them when Qt asks for an object's interface. Both public functions install
 * the factory before they set their mark. Objects without a mark fall through to Qt's own
 * interfaces.
 */
#include "bench/accessiblespeech.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <QScrollBar>

namespace ork {

namespace {

constexpr char notificationProperty[] = "orkNotification";
constexpr char tagBarsProperty[] = "orkTagBars";

class NotificationLabel : public QAccessibleWidget {
public:
    explicit NotificationLabel(QLabel* label) : QAccessibleWidget(label, QAccessible::Notification)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return static_cast<QLabel*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

// A bar whose value is the number its tag carries: position minus one.
class TagBar : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit TagBar(QScrollBar* bar) : QAccessibleWidget(bar, QAccessible::ScrollBar) {}

    QScrollBar* bar() const { return static_cast<QScrollBar*>(widget()); }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // With two base classes the value interface lies at another address than the object's
        // start, so the cast must come before the pointer turns into void*.
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return QString::number(bar()->value() - 1);
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return bar()->value() - 1; }
    // The inverse of currentValue: a bar at 5 is read as 4, and setting 4 puts it back at 5.
    void setCurrentValue(const QVariant& value) override { bar()->setValue(value.toInt() + 1); }
    QVariant maximumValue() const override { return bar()->maximum() - 1; }
    QVariant minimumValue() const override { return bar()->minimum() - 1; }
    QVariant minimumStepSize() const override { return bar()->singleStep(); }
};

QAccessibleInterface* speechInterface(const QString& className, QObject* object)
{
    // Once per object, for its own class.
    if (className != QLatin1StringView(object->metaObject()->className()))
        return nullptr;
    if (auto* label = qobject_cast<QLabel*>(object);
        label && label->property(notificationProperty).toBool())
        return new NotificationLabel(label);
    // The list is looked up on the bar's own window, so a bar of the same name in another window
    // is left alone.
    if (auto* bar = qobject_cast<QScrollBar*>(object);
        bar && bar->window()->property(tagBarsProperty).toStringList().contains(bar->objectName()))
        return new TagBar(bar);
    return nullptr;
}

void installFactory()
{
    // The static's initialiser runs on the first call only, so however many labels and windows are
    // marked, one factory is installed.
    static const bool installed = [] {
        QAccessible::installFactory(&speechInterface);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

void markAsNotification(QLabel* label)
{
    installFactory();
    label->setProperty(notificationProperty, true);
}

void useTagBarValues(QWidget* window, const QStringList& barNames)
{
    installFactory();
    window->setProperty(tagBarsProperty, barNames);
}

} // namespace ork
