// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "vostral-zip/VersionHistory.h"

#include <QDialog>

#include <vector>

class QLabel;
class QPushButton;
class QTreeWidget;

/// The copies of one file that an archive keeping its earlier states holds, newest first: when each was
/// backed up, its size and the file's own time. "Restore This Version" closes the dialog with the chosen
/// copy; the Restore window then restores it.
class frmFileVersions : public QDialog
{
    Q_OBJECT

public:
    /// `path` is where the file goes on the disk, as the Restore window shows it.
    frmFileVersions(const QString& path, std::vector<FileVersion> versions, QWidget* parent = nullptr);

    QLabel* lblFile = nullptr;
    QTreeWidget* lvVersions = nullptr;
    QPushButton* cmdRestoreVersion = nullptr;
    QPushButton* cmdClose = nullptr;

    /// The copy on the current row, or nullptr.
    const FileVersion* chosen() const;

private:
    std::vector<FileVersion> m_versions;
};
