// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/FileDialog.h"

#include "platform/Platform.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

// Test-mode state shared by both dialogs. s_scripted stops any real dialog from opening. s_answers
// is one queue, and whichever dialog is asked next takes from it in order. s_requests logs every
// request, scripted or not.
bool FileDialog::s_scripted = false;
QList<std::optional<QString>> FileDialog::s_answers;
QList<FileDialog::Request> FileDialog::s_requests;

std::optional<QString> FileDialog::getOpenFileName(QWidget* parent, const QString& title,
                                                   const QString& filter, const QString& initialFileName)
{
    // The request is logged before the scripted check, so tests see every call, including those
    // that open a real dialog.
    s_requests.append({title, filter, initialFileName, Kind::File});
    // A scripted call that finds the queue empty answers as a cancel.
    if (s_scripted)
        return s_answers.isEmpty() ? std::nullopt : s_answers.takeFirst();

    // Open in the folder of the initial name, with its file part (a wildcard, say) in the name field.
    const QString initial = QDir::fromNativeSeparators(initialFileName);
    QFileDialog dialog(parent, title);
    // AnyFile lets the name field take a name that does not exist yet; the dialog returns it as
    // typed.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilter(Platform::fileDialogNameFilter(filter));
    const QFileInfo info(initial);
    if (!initial.isEmpty() && QFileInfo(info.absolutePath()).isDir())
        dialog.setDirectory(info.absolutePath());
    // A name holding '*' is not put in the name field, so only a plain file name is preselected.
    if (!info.fileName().isEmpty() && !info.fileName().contains(QLatin1Char('*')))
        dialog.selectFile(info.fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
}

std::optional<QString> FileDialog::getExistingDirectory(QWidget* parent, const QString& title,
                                                        const QString& initialFolder)
{
    s_requests.append({title, QString(), initialFolder, Kind::Folder});
    if (s_scripted)
        return s_answers.isEmpty() ? std::nullopt : s_answers.takeFirst();

    // The desktop's own chooser where it offers one; it opens in the nearest folder that exists.
    QString start = QDir::fromNativeSeparators(initialFolder.trimmed());
    // Walks up the parents until one is a folder, e.g. "/a/b/missing/x" becomes "/a/b". At a root,
    // path() returns the same text, so start becomes empty and the loop ends.
    while (!start.isEmpty() && !QFileInfo(start).isDir()) {
        const QString parentFolder = QFileInfo(start).path();
        start = parentFolder == start ? QString() : parentFolder;
    }
    const QString chosen = QFileDialog::getExistingDirectory(parent, title, start, QFileDialog::ShowDirsOnly);
    // Qt returns an empty string when the chooser is cancelled.
    if (chosen.isEmpty())
        return std::nullopt;
    return QDir::toNativeSeparators(chosen);
}

void FileDialog::setScripted(bool scripted)
{
    s_scripted = scripted;
    // Switching mode either way drops queued answers; the request log stays until clearRequests().
    s_answers.clear();
}

void FileDialog::setNextAnswer(const std::optional<QString>& answer)
{
    s_answers.append(answer);
}

QList<FileDialog::Request> FileDialog::requests()
{
    return s_requests;
}

void FileDialog::clearRequests()
{
    s_requests.clear();
}
