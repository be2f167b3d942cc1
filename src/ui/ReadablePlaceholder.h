// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QColor;
class QWidget;

/// The contrast ratio of two colours as the eye sees them, 1 (the same) to 21 (black on white).
double contrastRatio(const QColor& a, const QColor& b);

/// Makes the placeholder text of a text box (and any text drawn in the placeholder role) readable on its
/// background: a colour scheme whose placeholder colour hardly differs from the boxes' background (many dark
/// schemes leave it at the light scheme's grey) gets one between the text colour and the background instead.
void makePlaceholderReadable(QWidget* widget);

/// The contrast ratio of the placeholder colour with the background of the widget's text boxes, 1 to 21.
double placeholderContrast(const QWidget* widget);
