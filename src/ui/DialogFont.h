#pragma once

#include <QFont>

/// The font the dialogs are laid out for ("MS Sans Serif", 8.25 point by default); the twips sizes of
/// their controls are measured for it, and a larger system font would not fit them.
QFont dialogFont(double points = 8.25, bool bold = false, bool italic = false);
