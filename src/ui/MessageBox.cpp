#include "ui/MessageBox.h"

#include <QApplication>
#include <QMessageBox>

bool MessageBox::s_scripted = false;
QList<MessageBox::Answer> MessageBox::s_answers;
QList<MessageBox::Shown> MessageBox::s_shown;

int MessageBox::show(QWidget* parent, const QString& prompt, Buttons buttons, Icon icon, const QString& title)
{
    s_shown.append({prompt, title, buttons, icon});
    if (s_scripted) {
        if (!s_answers.isEmpty())
            return s_answers.takeFirst();
        return buttons == Buttons::YesNo ? Yes : Ok;
    }

    QMessageBox box(parent);
    box.setText(prompt);
    box.setWindowTitle(title.isEmpty() ? QApplication::applicationName() : title);
    switch (icon) {
    case Icon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case Icon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case Icon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case Icon::Critical:
        box.setIcon(QMessageBox::Critical);
        break;
    }
    if (buttons == Buttons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        return box.exec() == QMessageBox::Yes ? Yes : No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return Ok;
}

void MessageBox::setScripted(bool scripted)
{
    s_scripted = scripted;
    s_answers.clear();
}

void MessageBox::setNextAnswer(Answer answer)
{
    s_answers.append(answer);
}

QList<MessageBox::Shown> MessageBox::shown()
{
    return s_shown;
}

void MessageBox::clearShown()
{
    s_shown.clear();
}
