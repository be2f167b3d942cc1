// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

/// Every message box of the program goes through here, so tests can answer them without a real dialog.
class MessageBox
{
public:
    enum class Buttons
    {
        Ok,
        YesNo,
        /// Buttons with texts of their own (see choose()).
        Choice
    };
    enum class Icon
    {
        None,
        Information,
        Warning,
        Critical
    };
    enum Answer
    {
        Ok = 1,
        Yes = 6,
        No = 7
    };

    /// What one message box showed, as tests see it.
    struct Shown
    {
        QString prompt;
        QString title;
        Buttons buttons;
        Icon icon;
        /// The button texts of a choice, in order.
        QStringList choices = {};
        /// The answer Return gives: Yes or No for a question, the index of a choice.
        int defaultAnswer = 0;
    };

    /// Shows a message box and returns the answer (6 for Yes). An empty title gives the default title,
    /// the application title. A question has Yes as its default button unless No is given.
    static int show(QWidget* parent, const QString& prompt, Buttons buttons = Buttons::Ok,
                    Icon icon = Icon::None, const QString& title = QString(), Answer defaultAnswer = Yes);

    /// Shows a message box with one button per choice and returns the index of the one pressed. The choice
    /// at defaultChoice is the default; Escape and the close box give the last.
    static int choose(QWidget* parent, const QString& prompt, const QStringList& choices, Icon icon,
                      const QString& title = QString(), int defaultChoice = 0);

    /// Test support: once scripted, no dialog is shown; each box takes the next queued answer, or OK / Yes
    /// (for a choice, the first).
    static void setScripted(bool scripted);
    /// Queues an answer: Ok, Yes or No, or for a choice the index of the button.
    static void setNextAnswer(int answer);
    /// Test support: answers the scripted boxes that find no queued answer, from what each shows. It may act
    /// before it answers, as a user may do something else before pressing a button.
    static void setAnswerer(std::function<int(const Shown&)> answerer);
    static QList<Shown> shown();
    static void clearShown();

private:
    static int scriptedAnswer(const Shown& shown, int otherwise);

    static bool s_scripted;
    static QList<int> s_answers;
    static std::function<int(const Shown&)> s_answerer;
    static QList<Shown> s_shown;
};
