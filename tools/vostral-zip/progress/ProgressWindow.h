// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "jobs/ArchiveResult.h"

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class WindowProgress;

/// The archiver's small window: the archive, the file being worked on, files and bytes done of the total,
/// a progress bar, and at the end the result with every file that could not be stored. It closes by
/// itself a few seconds after a clean success and stays open otherwise.
class ProgressWindow : public QWidget
{
    Q_OBJECT
public:
    explicit ProgressWindow(QWidget* parent = nullptr);

    /// How long the window stays after a clean success, by default.
    static constexpr int AutoCloseMs = 4000;
    void setAutoCloseDelay(int ms) { m_autoCloseMs = ms; }
    /// How long the window stays after any other end when it closes after every run.
    static constexpr int AutoCloseAfterProblemMs = 10000;
    /// Closes the window by itself after every end, not only after a clean success: for runs that nobody
    /// waits at (a batch of backups), whose outcome is told elsewhere.
    void setCloseAfterEveryRun(bool always, int afterProblemMs = AutoCloseAfterProblemMs)
    {
        m_closeAlways = always;
        m_afterProblemMs = afterProblemMs;
    }

    /// Whether the program that started the run holds the computer's sleep off until the run ends: the
    /// window says so while the run works.
    void setSleepHeld(bool held);
    /// The note that sleep is held off; hidden when it is not, and once the run has ended.
    QString sleepNote() const;

    /// What the run does, for the words of the window (adding files unless told otherwise).
    void setOperation(ArchiveOperation operation) { m_operation = operation; }

    /// Shows what a run reports through `sink` (which may live on another thread).
    void follow(WindowProgress* sink);

    bool isFinished() const { return m_finished; }
    QString currentText() const;
    QString countsText() const;
    QString resultText() const;
    int progressValue() const;
    QPushButton* button() const { return m_button; }

public slots:
    void showNote(const QString& text);
    void start(const QString& archive, quint64 files, quint64 bytes);
    void advance(quint64 filesDone, quint64 bytesDone, const QString& currentFile);
    void addProblem(const QString& path, const QString& reason);
    void finish(const ArchiveResult& result);
    /// A failure before any work (a command line that cannot be acted on).
    void finishWithError(const QString& message);

signals:
    /// The user asked to stop a run that is still going.
    void cancelRequested();

protected:
    /// Escape closes a finished window; on a running one it asks, and cancels the run on Yes.
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buttonClicked();
    void updateCounts();
    void growToFit();

    QLabel* m_archiveLabel;
    QLabel* m_currentLabel;
    QLabel* m_countsLabel;
    QProgressBar* m_bar;
    QLabel* m_resultLabel;
    QPlainTextEdit* m_problems;
    QPushButton* m_button;
    QTimer* m_autoClose;
    quint64 m_files = 0;
    quint64 m_bytes = 0;
    quint64 m_filesDone = 0;
    quint64 m_bytesDone = 0;
    int m_autoCloseMs = AutoCloseMs;
    bool m_closeAlways = false;
    int m_afterProblemMs = AutoCloseAfterProblemMs;
    ArchiveOperation m_operation = ArchiveOperation::Add;
    bool m_finished = false;
    QLabel* m_sleepLabel = nullptr;
    bool m_cancelling = false;
};
