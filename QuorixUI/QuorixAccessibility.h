#pragma once

#include <QAccessible>
#include <QString>

class QWidget;

// How the framework's views present themselves to assistive technologies where Qt's defaults do
// not fit: Qt lists every child widget as an accessible child, so a decorative widget would be
// read out and a group of labels would be read piece by piece. Call these before the widget is
// first asked for its accessible interface.
namespace QuorixAccessibility {

// Left out: the widget reports itself invisible, without role, name or children, and a group
// (below) does not list it among its children.
void hide(QWidget *widget);
// One element named `name` in `role`; the widgets inside it are ignored.
void makeElement(QWidget *widget, const QString &name, QAccessible::Role role = QAccessible::StaticText);
// A group named `name` whose children are its child widgets, hidden ones left out.
void makeGroup(QWidget *widget, const QString &name);

} // namespace QuorixAccessibility
