// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/ToolButtonKeys.h"

#include <QAbstractButton>
#include <QKeyEvent>

bool ToolButtonKeys::eventFilter(QObject* watched, QEvent* event)
{
    // Accepting the ShortcutOverride keeps a window shortcut of Return or Enter, such as Edit
    // Item's, from taking the key; the click comes on the KeyPress that follows.
    const bool override = event->type() == QEvent::ShortcutOverride;
    if (override || event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            key->modifiers() == Qt::NoModifier) {
            event->accept();
            // watched is cast without a check, so the filter belongs on buttons only.
            if (!override)
                static_cast<QAbstractButton*>(watched)->click();
            return true;
        }
    }
    return false;
}
