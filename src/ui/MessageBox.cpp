// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Setup shared by show() and choose(). An empty title falls back to the application name.
void prepare(QMessageBox& box, const QString& prompt, MessageBox::Icon icon, const QString& title)
{
    box.setText(prompt);
    box.setWindowTitle(title.isEmpty() ? QApplication::applicationName() : title);
    switch (icon) {
    case MessageBox::Icon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case MessageBox::Icon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case MessageBox::Icon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case MessageBox::Icon::Critical:
        box.setIcon(QMessageBox::Critical);
        break;
    }
}

} // namespace

bool MessageBox::s_scripted = false;
QList<int> MessageBox::s_answers;
std::function<int(const MessageBox::Shown&)> MessageBox::s_answerer;
QList<MessageBox::Shown> MessageBox::s_shown;

int MessageBox::show(QWidget* parent, const QString& prompt, Buttons buttons, Icon icon, const QString& title,
                     Answer defaultAnswer)
{
    // Only a question can have a default other than Ok; every other box records Ok as its default
    // answer.
    if (buttons != Buttons::YesNo)
        defaultAnswer = Ok;
    // Recorded before the scripted check, so shown() logs real and scripted boxes alike.
    s_shown.append({prompt, title, buttons, icon, {}, defaultAnswer});
    if (s_scripted)
        return scriptedAnswer(s_shown.constLast(), buttons == Buttons::YesNo ? Yes : Ok);

    QMessageBox box(parent);
    prepare(box, prompt, icon, title);
    if (buttons == Buttons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(defaultAnswer == No ? QMessageBox::No : QMessageBox::Yes);
        // Any way of closing other than pressing Yes counts as No.
        return box.exec() == QMessageBox::Yes ? Yes : No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return Ok;
}

int MessageBox::choose(QWidget* parent, const QString& prompt, const QStringList& choices, Icon icon,
                       const QString& title, int defaultChoice)
{
    // An out-of-range default falls back to the first choice, e.g. 5 with three choices gives 0.
    if (defaultChoice < 0 || defaultChoice >= choices.size())
        defaultChoice = 0;
    s_shown.append({prompt, title, Buttons::Choice, icon, choices, defaultChoice});
    if (s_scripted)
        return scriptedAnswer(s_shown.constLast(), 0);

    QMessageBox box(parent);
    prepare(box, prompt, icon, title);
    QList<QAbstractButton*> buttons;
    for (const QString& choice : choices)
        buttons << box.addButton(choice, QMessageBox::AcceptRole);
    if (!buttons.isEmpty()) {
        // Every button added with addButton(text, role) is a QPushButton, so the cast holds. The
        // bounds check at the top keeps defaultChoice a valid index.
        box.setDefaultButton(qobject_cast<QPushButton*>(buttons.at(defaultChoice)));
        box.setEscapeButton(buttons.constLast());
    }
    box.exec();
    const qsizetype chosen = buttons.indexOf(box.clickedButton());
    // If no listed button was clicked, the last index is returned, the same as Escape. With no
    // choices at all that is -1.
    return chosen >= 0 ? static_cast<int>(chosen) : static_cast<int>(choices.size()) - 1;
}

int MessageBox::scriptedAnswer(const Shown& shown, int otherwise)
{
    // Queued answers come first; the answerer is consulted only once the queue is empty.
    if (!s_answers.isEmpty())
        return s_answers.takeFirst();
    return s_answerer ? s_answerer(shown) : otherwise;
}

void MessageBox::setScripted(bool scripted)
{
    s_scripted = scripted;
    s_answers.clear();
    // Both entering and leaving scripted mode clear the queue and the answerer; the shown log
    // stays until clearShown().
    s_answerer = nullptr;
}

void MessageBox::setNextAnswer(int answer)
{
    s_answers.append(answer);
}

void MessageBox::setAnswerer(std::function<int(const Shown&)> answerer)
{
    s_answerer = std::move(answerer);
}

QList<MessageBox::Shown> MessageBox::shown()
{
    return s_shown;
}

void MessageBox::clearShown()
{
    s_shown.clear();
}
