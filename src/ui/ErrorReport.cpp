// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ErrorReport.h"

#include "platform/VostralError.h"
#include "ui/MessageBox.h"

#include <cstdlib>
#include <exception>

namespace {

// The function that reportUnhandled calls last, with ExitStatus; by default it exits the process,
// and setEndHandler puts any other in its place.
std::function<void(int)>& endHandler()
{
    static std::function<void(int)> handler = [](int status) { std::exit(status); };
    return handler;
}

} // namespace

namespace ErrorReport {

QString messageFor(int number, const QString& description)
{
    // Number 5 with description "Bad" gives "Run-time error '5':", a blank line, then "Bad".
    return QStringLiteral("Run-time error '%1':\n\n%2").arg(number).arg(description);
}

void reportUnhandled(QWidget* parent, int number, const QString& description)
{
    MessageBox::show(parent, messageFor(number, description), MessageBox::Buttons::Ok,
                     MessageBox::Icon::Critical);
    endHandler()(ExitStatus);
}

void setEndHandler(std::function<void(int status)> handler)
{
    endHandler() = std::move(handler);
}

void runHandler(QWidget* parent, const std::function<void()>& handler)
{
    // A VostralError keeps its own number, and any other standard exception is reported as number
    // 51 with its what() text; other thrown types are not caught here.
    try {
        handler();
    } catch (const VostralError& error) {
        reportUnhandled(parent, error.number(), error.description());
    } catch (const std::exception& error) {
        reportUnhandled(parent, 51, QString::fromLocal8Bit(error.what()));
    }
}

void runHandlerWithTrap(QWidget* parent, const std::function<void()>& handler,
                        const std::function<void(const VostralError&)>& trap)
{
    // The trap sees only VostralErrors; one it throws again, or any other exception, reaches
    // runHandler's report.
    runHandler(parent, [&] {
        try {
            handler();
        } catch (const VostralError& error) {
            trap(error);
        }
    });
}

} // namespace ErrorReport
