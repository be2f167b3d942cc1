// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

#include <optional>

class QWidget;

/// The file-open dialog and the folder chooser. A cancel comes back as no value; tests queue the answers
/// instead of a dialog.
class FileDialog
{
public:
    enum class Kind
    {
        File,
        Folder
    };

    /// What one dialog was asked, as tests see it. A folder chooser has no filter; its initial name is the
    /// folder it opens in.
    struct Request
    {
        QString title;
        QString filter;
        QString initialFileName;
        Kind kind = Kind::File;
    };

    /// Asks for one file. The filter is a wildcard text such as "*.*" or "PK*.exe"; the result is the chosen
    /// full path in the system's native form.
    static std::optional<QString> getOpenFileName(QWidget* parent, const QString& title,
                                                  const QString& filter, const QString& initialFileName);

    /// Asks for one folder with the desktop's folder chooser, opened in initialFolder when it exists. The
    /// result is the chosen folder in the system's native form.
    static std::optional<QString> getExistingDirectory(QWidget* parent, const QString& title,
                                                       const QString& initialFolder);

    static void setScripted(bool scripted);
    /// Queues the next answer, of either dialog: a path, or no value for a cancel.
    static void setNextAnswer(const std::optional<QString>& answer);
    static QList<Request> requests();
    static void clearRequests();

private:
    static bool s_scripted;
    static QList<std::optional<QString>> s_answers;
    static QList<Request> s_requests;
};
