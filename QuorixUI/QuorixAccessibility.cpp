/*
 * Replaces Qt's accessible interfaces for widgets that carry a kind property, through a factory
 * installed on first use. The public calls set the name, the role where needed and the kind; mark
 * then discards any interface Qt made earlier, so that the factory is asked again. The factory
 * reads the kind each time. Hidden gives an invisible, nameless, childless interface, element a
 * childless one with the stored role, and group a Grouping whose children are its non-window child
 * widgets, minus hidden ones. Unmarked widgets get Qt's own.
 */
#include "QuorixUI/QuorixAccessibility.h"

#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

#include <mutex>

namespace {

constexpr const char *kindProperty = "quorixAccessibility";
constexpr const char *roleProperty = "quorixAccessibleRole";

enum class Kind { none, hidden, element, group };

Kind kindOf(const QObject *object)
{
    // Any other or missing value reads as none.
    const QByteArray kind = object->property(kindProperty).toByteArray();
    if (kind == "hidden")
        return Kind::hidden;
    if (kind == "element")
        return Kind::element;
    if (kind == "group")
        return Kind::group;
    return Kind::none;
}

class HiddenAccessible : public QAccessibleWidget
{
public:
    explicit HiddenAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        // Set on top of the widget's real state, so a screen reader neither reads it nor lands on
        // it.
        state.invisible = true;
        state.focusable = false;
        return state;
    }
    QString text(QAccessible::Text) const override { return {}; }
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
};

class ElementAccessible : public QAccessibleWidget
{
public:
    ElementAccessible(QWidget *widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    // childAt is empty too, so hit tests stop at the element instead of reaching a widget inside
    // it.
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
};

class GroupAccessible : public QAccessibleWidget
{
public:
    explicit GroupAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::Grouping) {}

    int childCount() const override { return int(shownChildren().size()); }
    QAccessibleInterface *child(int index) const override
    {
        // The list is rebuilt on every call, so a child marked hidden later drops out at once, and
        // childCount, child and indexOfChild agree while the children stay the same.
        const QList<QWidget *> children = shownChildren();
        return index >= 0 && index < children.size() ? QAccessible::queryAccessibleInterface(children[index]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child ? int(shownChildren().indexOf(qobject_cast<QWidget *>(child->object()))) : -1;
    }

private:
    QList<QWidget *> shownChildren() const
    {
        QList<QWidget *> children;
        for (QObject *object : widget()->children()) {
            auto *child = qobject_cast<QWidget *>(object);
            if (child && !child->isWindow() && kindOf(child) != Kind::hidden)
                children.append(child);
        }
        return children;
    }
};

QAccessibleInterface *factory(const QString &, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget)
        return nullptr;
    switch (kindOf(widget)) {
    case Kind::none:
        // Null lets Qt fall back to its other factories and built-in interfaces.
        return nullptr;
    case Kind::hidden:
        return new HiddenAccessible(widget);
    case Kind::element:
        return new ElementAccessible(widget, QAccessible::Role(widget->property(roleProperty).toInt()));
    case Kind::group:
        return new GroupAccessible(widget);
    }
    return nullptr;
}

void mark(QWidget *widget, const char *kind)
{
    static std::once_flag installed;
    // call_once installs the factory a single time, however many widgets are marked.
    std::call_once(installed, [] { QAccessible::installFactory(factory); });
    widget->setProperty(kindProperty, QByteArray(kind));
    // Qt makes and keeps a widget's interface as soon as anything about the widget is announced
    // (a name set while it was built, a child added); one made before the mark is dropped, so
    // that the next question gets the marked one.
    QAccessibleInterface *made = QAccessible::queryAccessibleInterface(widget);
    // Interfaces of these three classes came from the factory and are kept.
    if (made && !dynamic_cast<HiddenAccessible *>(made) && !dynamic_cast<ElementAccessible *>(made)
        && !dynamic_cast<GroupAccessible *>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace

namespace QuorixAccessibility {

void hide(QWidget *widget)
{
    widget->setAccessibleName(QString());
    mark(widget, "hidden");
}

void makeElement(QWidget *widget, const QString &name, QAccessible::Role role)
{
    // The role is stored before marking, since the factory reads it when it makes the interface.
    widget->setProperty(roleProperty, int(role));
    widget->setAccessibleName(name);
    mark(widget, "element");
}

void makeGroup(QWidget *widget, const QString &name)
{
    widget->setAccessibleName(name);
    mark(widget, "group");
}

} // namespace QuorixAccessibility
