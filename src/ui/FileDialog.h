#pragma once

#include <QList>
#include <QString>

#include <optional>

class QWidget;

/// The file-open dialog. A cancel comes back as no value; tests queue the answers instead of a dialog.
class FileDialog
{
public:
    /// What one file dialog was asked, as tests see it.
    struct Request
    {
        QString title;
        QString filter;
        QString initialFileName;
    };

    /// Asks for one file. The filter is a wildcard text such as "*.*" or "PK*.exe"; the result is the chosen
    /// full path in the system's native form.
    static std::optional<QString> getOpenFileName(QWidget* parent, const QString& title,
                                                  const QString& filter, const QString& initialFileName);

    static void setScripted(bool scripted);
    /// Queues the next answer: a path, or no value for a cancel.
    static void setNextAnswer(const std::optional<QString>& answer);
    static QList<Request> requests();
    static void clearRequests();

private:
    static bool s_scripted;
    static QList<std::optional<QString>> s_answers;
    static QList<Request> s_requests;
};
