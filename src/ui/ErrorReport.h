// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <functional>

class QWidget;
class VostralError;

/// The report of an error that no handler traps: a message box with its number and description, then the
/// program ends with a non-zero exit status.
namespace ErrorReport {

/// Exit status of a program ended by the report.
constexpr int ExitStatus = 3;

/// The message text for an error, as the report shows it.
QString messageFor(int number, const QString& description);

/// Shows the report and ends the program (through the end handler, which tests replace).
void reportUnhandled(QWidget* parent, int number, const QString& description);

/// Test support: what ends the program after the report. The default calls std::exit.
void setEndHandler(std::function<void(int status)> handler);

/// Runs an event handler. An error that escapes it goes to the report; none crosses into Qt.
void runHandler(QWidget* parent, const std::function<void()>& handler);

/// Runs an event handler with its own trap: an escaping VostralError goes to the trap instead.
void runHandlerWithTrap(QWidget* parent, const std::function<void()>& handler,
                        const std::function<void(const VostralError&)>& trap);

} // namespace ErrorReport
