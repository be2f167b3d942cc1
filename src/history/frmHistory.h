// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QDialog>

#include <optional>

class Catalogue;
class HistoryModel;
class QComboBox;
class ProblemListModel;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class QTreeView;
class RunMonitor;
struct RunRecord;

/// The History window: every run of one item, or of all items, newest first (start, duration, outcome,
/// files and bytes, the archive), and for the selected run its details, the files the archiver could not
/// store with its reasons, and what the archiver itself printed. It follows runs that start and end while
/// it is open, through the monitor it is given (or one of its own). Not modal.
class frmHistory : public QDialog
{
    Q_OBJECT

public:
    /// `itemName` names the item in the title when the window is for one item.
    frmHistory(Catalogue& catalogue, std::optional<qint64> itemId, const QString& itemName,
               RunMonitor* monitor = nullptr, QWidget* parent = nullptr);
    ~frmHistory() override;

    std::optional<qint64> itemId() const;

    /// Says above the runs which items (of a window for one item, that item) are overdue at `now`, or
    /// hides the line when none is. The window calls it with the clock's time when it opens and when a run
    /// ends.
    void showOverdue(const QDateTime& now);

    /// The items not backed up for a while; hidden when there are none.
    QLabel* lblOverdue = nullptr;
    /// Which runs the list shows: every run, backups or verifies.
    QComboBox* cboKind = nullptr;
    QTreeView* tvRuns = nullptr;
    QTabWidget* tabRun = nullptr;
    QLineEdit* txtOutcome = nullptr;
    QLineEdit* txtStarted = nullptr;
    QLineEdit* txtEnded = nullptr;
    QLineEdit* txtArchive = nullptr;
    QLineEdit* txtCommand = nullptr;
    QLineEdit* txtExitStatus = nullptr;
    QTreeView* tvProblems = nullptr;
    QPlainTextEdit* txtOutput = nullptr;

    HistoryModel* model() const { return m_model; }
    ProblemListModel* problemModel() const { return m_problems; }

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    void buildControls(const QString& title);
    /// Keeps the whole window, its title bar above all, inside the screen's available area.
    void keepOnScreen();
    /// Shows the details of the selected run (read again, with its output and problems).
    void showSelectedRun();
    void runChanged(const RunRecord& run);

    Catalogue& m_catalogue;
    HistoryModel* m_model;
    ProblemListModel* m_problems;
    RunMonitor* m_monitor;
    qint64 m_shownRun = 0;
    bool m_placed = false;
    /// The window manager adds its frame after the window is shown: it is placed again once.
    bool m_awaitingFrame = false;
};
