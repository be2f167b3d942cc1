// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backup/BackupRowTexts.h"
#include "backup/ItemArchive.h"
#include "backup/RestoreJob.h"
#include "vostral-zip/EntryInfo.h"

#include <QDialog>

#include <atomic>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSortFilterProxyModel;
class QThread;
class QTreeView;
class RestoreTreeModel;
enum class DiskState;

/// The Restore window of an item: its archive as a tree of folders and files, filterable by name, each
/// compared with the disk (missing, the same, different); the chosen files and folders, everything, or
/// only what is missing are restored where they came from or into another folder. A different file on
/// the disk is replaced only when the user says so, file by file or for all. The archiver does the
/// writing; the window shows its progress, can stop it, and tells at the end what was restored, what
/// was not and why.
class frmRestore : public QDialog
{
    Q_OBJECT

public:
    frmRestore(const ItemArchive& archive, const BackupRowTexts& row, QWidget* parent = nullptr);
    ~frmRestore() override;

    QLabel* lblArchive = nullptr;
    QLineEdit* txtFilter = nullptr;
    /// Shows what the archive holds outside the item's folder as well (another item's files, when two items
    /// share an archive).
    QCheckBox* chkWholeArchive = nullptr;
    QTreeView* tvFiles = nullptr;
    QRadioButton* optOriginal = nullptr;
    QRadioButton* optFolder = nullptr;
    QLineEdit* txtFolder = nullptr;
    QPushButton* cmdBrowse = nullptr;
    QProgressBar* prgRestore = nullptr;
    QLabel* lblStatus = nullptr;
    QPlainTextEdit* txtOutcome = nullptr;
    QPushButton* cmdRestoreSelected = nullptr;
    QPushButton* cmdRestoreMissing = nullptr;
    QPushButton* cmdRestoreAll = nullptr;
    QPushButton* cmdStop = nullptr;
    QPushButton* cmdClose = nullptr;

    RestoreTreeModel* model() const { return m_model; }
    QSortFilterProxyModel* filtered() const { return m_filter; }
    /// The folder written into and the archive folder whose contents go straight into it.
    QString targetFolder() const;
    QString fromFolder() const { return m_from; }
    /// Where an entry of the archive goes on the disk.
    QString diskPath(const QString& entryName) const;
    bool isRestoring() const;

    void restoreSelected();
    void restoreMissing();
    void restoreAll();
    void stop();

signals:
    /// The disk has been compared with the archive (again).
    void compared();
    /// A restore has ended; the outcome box tells how.
    void restoreEnded();

protected:
    void reject() override;

private:
    void buildControls();
    void openArchive();
    void compareWithDisk();
    void applyStates(int generation, const std::vector<DiskState>& states);
    /// Fills the tree with the entries in the item's folder, or with the whole archive.
    void showEntries();
    /// Runs a restore command once the disk has been compared for the folder now named: a command given
    /// while the comparison runs, or right after the folder was typed, waits for it.
    void whenCompared(void (frmRestore::*command)());
    void restore(const QList<int>& entries, bool missingOnly);
    void restoreFinished(const RestoreJob::Report& report);
    void updateCommands();
    void chooseFolder();
    void expandToItem();
    void stopComparing();

    ItemArchive m_archive;
    BackupRowTexts m_row;
    QString m_prefix;     ///< the item's folder as the archive names it, when every entry shown is inside it
    QString m_itemFolder; ///< the item's folder as the archive names it
    std::vector<EntryInfo> m_allEntries;
    qsizetype m_outside = 0;  ///< entries of the archive outside the item's folder
    QString m_comparedTarget; ///< the folder the states shown were compared with
    void (frmRestore::*m_pending)() = nullptr;
    QString m_from;
    RestoreTreeModel* m_model = nullptr;
    QSortFilterProxyModel* m_filter = nullptr;
    RestoreJob* m_job = nullptr;
    QThread* m_comparing = nullptr;
    std::shared_ptr<std::atomic<bool>> m_stopComparing;
    int m_generation = 0;
    bool m_opened = false;
    /// What the window decided before the archiver ran: files kept by choice or by rule, unsafe ones.
    QStringList m_keptByChoice;
    QStringList m_keptByRule;
    QList<QPair<QString, QString>> m_refused;
    qint64 m_sameBefore = 0;
    QString m_restoreTarget;
};
