// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

/// Makes a control's text bold and/or italic while its family and size stay the desktop's, so that it
/// follows the user's font setting like every other control.
void setFontStyle(QWidget* widget, bool bold, bool italic = false);

/// Makes a control's text larger than the desktop's font by a factor, bold or not, for titles.
void setTitleFont(QWidget* widget, double factor, bool bold);
