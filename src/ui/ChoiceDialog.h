// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

/// A small dialog that asks the user to pick one text of a list. A cancel comes back as no value; tests
/// queue the answers instead of a dialog.
class ChoiceDialog
{
public:
    /// What one dialog offered, as tests see it.
    struct Request
    {
        QString title;
        QString label;
        QStringList choices;
    };

    /// Offers the choices, the first one selected, and returns the one chosen.
    static std::optional<QString> choose(QWidget* parent, const QString& title, const QString& label,
                                         const QStringList& choices);

    static void setScripted(bool scripted);
    /// Queues the next answer: a text, or no value for a cancel. Without a queued answer a scripted dialog
    /// answers with its first choice.
    static void setNextAnswer(const std::optional<QString>& answer);
    static QList<Request> requests();
    static void clearRequests();

private:
    static bool s_scripted;
    static QList<std::optional<QString>> s_answers;
    static QList<Request> s_requests;
};
