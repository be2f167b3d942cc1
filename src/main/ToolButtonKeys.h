// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

/// An event filter for toolbar buttons: Return and Enter press the button that has the focus, as Space
/// does, before any shortcut of those keys can take them.
class ToolButtonKeys : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
