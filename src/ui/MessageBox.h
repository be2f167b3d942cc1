#pragma once

#include <QList>
#include <QString>

class QWidget;

/// Every message box of the program goes through here, so tests can answer them without a real dialog.
class MessageBox
{
public:
    enum class Buttons
    {
        Ok,
        YesNo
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
    };

    /// Shows a message box and returns the answer (6 for Yes). An empty title gives the default title,
    /// the application title.
    static int show(QWidget* parent, const QString& prompt, Buttons buttons = Buttons::Ok,
                    Icon icon = Icon::None, const QString& title = QString());

    /// Test support: once scripted, no dialog is shown; each box takes the next queued answer, or OK / Yes.
    static void setScripted(bool scripted);
    static void setNextAnswer(Answer answer);
    static QList<Shown> shown();
    static void clearShown();

private:
    static bool s_scripted;
    static QList<Answer> s_answers;
    static QList<Shown> s_shown;
};
