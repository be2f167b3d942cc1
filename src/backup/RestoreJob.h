// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QProcess;
class QTemporaryDir;

/// Restores chosen entries of an archive by starting the archiver (`-extract`) with an argument list, so
/// that the window and the command line share one safe extraction. Runs up to two passes: the files
/// the user agreed to replace (`-overwrite`), then the rest, which never replaces an existing file that
/// differs. Each pass names its entries exactly (`-names=FILE`) and hands its result over in a file.
class RestoreJob : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        QString program;
        QString archive;
        QString target;      ///< the folder written into
        QString from;        ///< the archive folder whose contents go straight into the target; may be empty
        QStringList replace; ///< entry names whose different files on the disk are to be replaced
        QStringList write;   ///< entry names to write where nothing differs from them
        /// The kept state to restore from (`-as-of`), for an archive that keeps its versions; 0 for the
        /// archive as it is.
        quint64 asOf = 0;
    };

    /// What became of a restore, as the archiver reported it.
    struct Report
    {
        qint64 selected = 0;
        qint64 extracted = 0;
        qint64 alreadyThere = 0;
        /// Entry name and the reason it was not restored.
        QList<QPair<QString, QString>> problems;
        /// Why the restore stopped before its end (archive unreadable, cancelled, archiver not started).
        QString stopped;
        bool cancelled = false;
    };

    explicit RestoreJob(QObject* parent = nullptr);
    ~RestoreJob() override;

    void start(const Request& request);
    /// Stops the archiver; the files it wrote before the stop are complete, the rest are not written.
    void cancel();
    bool isRunning() const;

signals:
    /// Entries dealt with so far of all chosen, and what the archiver said last.
    void progress(qint64 done, qint64 total);
    void finished(const RestoreJob::Report& report);

private:
    struct Pass
    {
        QStringList names;
        bool overwrite = false;
    };
    void startPass();
    void passEnded();
    void readOutput();

    Request m_request;
    QList<Pass> m_passes;
    Report m_report;
    qint64 m_total = 0;
    qint64 m_doneBefore = 0; ///< entries of the passes already over
    QProcess* m_process = nullptr;
    std::unique_ptr<QTemporaryDir> m_folder;
    QByteArray m_pending;
    bool m_cancelled = false;
};
