// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Checks a window as a screen reader and a keyboard user meet it: every control that can take the focus
// has a name that says something, a role, and is reached by Tab. The name is the one a screen reader on
// Linux hears through the AT-SPI bridge, not only what QAccessible::Name gives.

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QList>
#include <QRadioButton>
#include <QSet>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <algorithm>

namespace AccessibilityCheck {

/// A name is something to say: "..." or an empty text is none.
inline bool says(const QString& name)
{
    for (const QChar c : name)
        if (c.isLetterOrNumber())
            return true;
    return false;
}

/// The text of the labels that name a control: on Linux a screen reader follows the control's "labelled
/// by" relation, which Qt makes from each label whose buddy is the control itself.
inline QString labelledBy(QAccessibleInterface* iface)
{
    QStringList texts;
    for (const auto& [label, relation] : iface->relations(QAccessible::Label))
        if (label && label->isValid())
            texts << label->text(QAccessible::Name).remove(QLatin1Char('&'));
    return texts.join(QLatin1Char(' '));
}

/// The name a screen reader says for a control, as the AT-SPI bridge gives it: a combo box's accessible
/// name there is its current text (a value, which says nothing of what is chosen), so it is named only by a
/// label whose buddy is the combo box itself; other controls by their name, or else by their label.
inline QString spokenName(QAccessibleInterface* iface)
{
    if (iface->role() == QAccessible::ComboBox)
        return labelledBy(iface);
    const QString name = iface->text(QAccessible::Name);
    return says(name) ? name : labelledBy(iface);
}

inline QString describe(QAccessibleInterface* iface, QWidget* widget)
{
    return QStringLiteral("%1 (%2, role 0x%3, name \"%4\")")
        .arg(widget->objectName(), QString::fromLatin1(widget->metaObject()->className()))
        .arg(static_cast<int>(iface->role()), 0, 16)
        .arg(spokenName(iface));
}

/// The controls that Tab reaches from the window's focus, in order, once round. The window's own focus is
/// followed, so a late activation of another window cannot lead the walk astray.
inline QList<QWidget*> tabChain(QWidget* window)
{
    QList<QWidget*> reached;
    window->activateWindow();
    (void)QTest::qWaitForWindowActive(window);
    QWidget* first = window->focusWidget();
    if (!first)
        return reached;
    reached << first;
    for (int i = 0; i < 200; ++i) {
        QTest::keyClick(window->focusWidget(), Qt::Key_Tab);
        QWidget* now = window->focusWidget();
        if (!now || now == first || reached.contains(now))
            break;
        reached << now;
    }
    // Back where the walk began, so the caller's focus is as it was.
    first->setFocus(Qt::OtherFocusReason);
    return reached;
}

/// Whether a role is one of a control that the user works: presses, ticks, types into or picks from.
inline bool isWorked(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::PageTab:
        return true;
    default:
        return false;
    }
}

/// The controls of the window's accessibility tree that a user meets: shown, and able to take the focus or
/// worked as a control. The rows and cells inside a list are the list's own concern.
inline void controls(QAccessibleInterface* iface, QList<QAccessibleInterface*>& found)
{
    if (!iface || !iface->isValid() || iface->state().invisible)
        return;
    if (qobject_cast<QWidget*>(iface->object()) && (iface->state().focusable || isWorked(iface->role())))
        found << iface;
    if (iface->tableInterface())
        return;
    for (int i = 0; i < iface->childCount(); ++i)
        controls(iface->child(i), found);
}

/// Whether the widget is one of a group of radio buttons that Tab meets once, at the button checked, and
/// that the arrow keys lead on from there: the desktop's way with a choice of one.
inline bool reachedInItsGroup(QWidget* widget, const QList<QWidget*>& chain)
{
    auto* radio = qobject_cast<QRadioButton*>(widget);
    if (!radio || !radio->autoExclusive() || !radio->parentWidget())
        return false;
    const QList<QRadioButton*> group =
        radio->parentWidget()->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly);
    return std::any_of(group.cbegin(), group.cend(), [&](QRadioButton* other) {
        return other != radio && other->autoExclusive() && other->isChecked() && chain.contains(other);
    });
}

/// What a screen reader or keyboard user misses in the window: a control without a name or a role, or an
/// enabled one that Tab never reaches. Empty when there is nothing.
inline QStringList problems(QWidget* window)
{
    QStringList found;
    QList<QAccessibleInterface*> met;
    controls(QAccessible::queryAccessibleInterface(window), met);
    if (met.isEmpty())
        found << QStringLiteral("%1 has no control").arg(window->objectName());
    const QList<QWidget*> chain = tabChain(window);
    for (QAccessibleInterface* iface : met) {
        auto* widget = static_cast<QWidget*>(iface->object());
        // The text box of a combo box is the combo box's own, named and reached with it; a container that
        // passes its focus on (a tab widget to its tab bar) is met as the control it passes it to.
        if (widget == window || qobject_cast<QComboBox*>(widget->parentWidget()) || widget->focusProxy())
            continue;
        if (!says(spokenName(iface)))
            found << describe(iface, widget) + QStringLiteral(" has no name");
        const QAccessible::Role role = iface->role();
        if (role == QAccessible::NoRole || role == QAccessible::Client)
            found << describe(iface, widget) + QStringLiteral(" has no role");
        // A text that the mouse may select is read by a screen reader in place; it is no stop for Tab.
        if (!iface->state().disabled && role != QAccessible::StaticText && !chain.contains(widget) &&
            !reachedInItsGroup(widget, chain))
            found << describe(iface, widget) + QStringLiteral(" is not reached by Tab");
    }
    return found;
}

} // namespace AccessibilityCheck
