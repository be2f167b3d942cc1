// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ChoiceDialog.h"

#include <QInputDialog>

// While true, choose records each request and shows no dialog; setScripted empties the answer
// queue but never the recorded requests.
bool ChoiceDialog::s_scripted = false;
QList<std::optional<QString>> ChoiceDialog::s_answers;
QList<ChoiceDialog::Request> ChoiceDialog::s_requests;

std::optional<QString> ChoiceDialog::choose(QWidget* parent, const QString& title, const QString& label,
                                            const QStringList& choices)
{
    if (s_scripted) {
        s_requests.append({title, label, choices});
        // Answers are taken first in, first out, a queued cancel included; with the queue empty
        // the first choice answers, or no value when there are no choices.
        if (!s_answers.isEmpty())
            return s_answers.takeFirst();
        return choices.isEmpty() ? std::nullopt : std::optional<QString>(choices.constFirst());
    }
    bool ok = false;
    // Index 0 preselects the first choice and false keeps the list uneditable; ok comes back false
    // on a cancel.
    const QString chosen = QInputDialog::getItem(parent, title, label, choices, 0, false, &ok);
    if (!ok)
        return std::nullopt;
    return chosen;
}

void ChoiceDialog::setScripted(bool scripted)
{
    s_scripted = scripted;
    s_answers.clear();
}

void ChoiceDialog::setNextAnswer(const std::optional<QString>& answer)
{
    s_answers.append(answer);
}

QList<ChoiceDialog::Request> ChoiceDialog::requests()
{
    return s_requests;
}

void ChoiceDialog::clearRequests()
{
    s_requests.clear();
}
