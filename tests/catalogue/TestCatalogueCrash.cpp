// SPDX-License-Identifier: GPL-3.0-or-later
#include "../common/TestUtil.h"
#include "catalogue/Catalogue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

/// Reads the system calls of a writer traced with `strace -f -y` and says what a power cut at some moment
/// could take from a change that was already reported done; empty when nothing. A power cut keeps only what
/// was synced, so for every change of the rollback journal: the journal is synced before the catalogue is
/// written, the catalogue is synced before the journal is deleted, and the folder is synced after the
/// deletion (or the journal could come back and roll the change back) -- all before "done" is reported.
QString powerCutRisk(const QString& trace, const QString& catalogue, int reportsExpected)
{
    const QString journal = catalogue + QStringLiteral("-journal");
    const QString folder = QFileInfo(catalogue).absolutePath();
    static const QRegularExpression fdCall(
        QString::fromLatin1("\\b(pwrite64|write|fsync|fdatasync)\\(\\d+<([^>]*)>"));
    static const QRegularExpression unlinkCall(QString::fromLatin1("\\bunlink(?:at)?\\([^\"]*\"([^\"]*)\""));
    static const QRegularExpression openCall(QString::fromLatin1("\\bopenat\\([^\"]*\"([^\"]*)\".*O_CREAT"));
    bool journalSynced = false;
    bool catalogueUnsynced = false;
    bool folderUnsynced = false;
    int deletedJournals = 0;
    int reports = 0;
    const QStringList lines = trace.split(QLatin1Char('\n'));
    for (int n = 0; n < lines.size(); ++n) {
        const QString& line = lines.at(n);
        const QString at = QStringLiteral(" (trace line %1: %2)").arg(n + 1).arg(line.left(160));
        if (line.contains(QStringLiteral("write(1<")) && line.contains(QStringLiteral("\"done "))) {
            if (catalogueUnsynced || folderUnsynced)
                return QStringLiteral("a change was reported done before it was synced") + at;
            if (deletedJournals < 2)
                return QStringLiteral(
                           "a change was reported done without a rollback journal that was deleted "
                           "once the change was in place") +
                       at;
            deletedJournals = 0;
            ++reports;
            continue;
        }
        if (const auto m = openCall.match(line); m.hasMatch() && m.captured(1) == journal) {
            if (folderUnsynced)
                return QStringLiteral("the next change began before the folder was synced") + at;
            journalSynced = false;
            continue;
        }
        if (const auto m = unlinkCall.match(line); m.hasMatch() && m.captured(1) == journal) {
            if (catalogueUnsynced)
                return QStringLiteral("the journal was deleted before the catalogue was synced") + at;
            folderUnsynced = true;
            ++deletedJournals;
            continue;
        }
        const auto m = fdCall.match(line);
        if (!m.hasMatch())
            continue;
        const bool sync = m.captured(1).endsWith(QLatin1String("sync"));
        const QString file = m.captured(2);
        if (file == journal) {
            journalSynced = sync;
        } else if (file == catalogue) {
            if (!sync && !journalSynced)
                return QStringLiteral("the catalogue was written before its journal was synced") + at;
            catalogueUnsynced = !sync;
        } else if (file == folder && sync) {
            folderUnsynced = false;
        }
    }
    if (reports != reportsExpected)
        return QStringLiteral("the writer reported %1 changes instead of %2")
            .arg(reports)
            .arg(reportsExpected);
    return {};
}

} // namespace

/// A writer killed at random moments never leaves a damaged catalogue or loses a write it reported done,
/// and no change that was reported done depends on data that a power cut could drop.
class TestCatalogueCrash : public QObject
{
    Q_OBJECT

private slots:
    void reportedChangesSurviveAPowerCut_data()
    {
        QTest::addColumn<QStringList>("weakening"); // statements run on the catalogue's connection
        QTest::addColumn<bool>("safe");
        QTest::newRow("as the catalogue sets it") << QStringList() << true;
        // The check itself must catch the settings that lose reported changes.
        QTest::newRow("synchronous FULL") << QStringList{"PRAGMA synchronous=FULL"} << false;
        QTest::newRow("synchronous NORMAL") << QStringList{"PRAGMA synchronous=NORMAL"} << false;
        QTest::newRow("synchronous OFF") << QStringList{"PRAGMA synchronous=OFF"} << false;
        QTest::newRow("no journal") << QStringList{"PRAGMA journal_mode=OFF"} << false;
        QTest::newRow("journal in memory") << QStringList{"PRAGMA journal_mode=MEMORY"} << false;
    }
    void reportedChangesSurviveAPowerCut()
    {
        QFETCH(QStringList, weakening);
        QFETCH(bool, safe);
        const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
        QVERIFY2(!strace.isEmpty(), "the strace command is needed (scripts/install-deps.sh installs it)");
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).canonicalPath() + QStringLiteral("/Backup.mdb");
        {
            Catalogue c;
            c.OpenCatalogue(path);
            c.AppendItem(QStringLiteral("first"), QString(), QString(), QString(), false);
        }
        const QString trace = dir.filePath(QStringLiteral("trace.txt"));
        const int changes = 3;
        QProcess writer;
        writer.start(strace,
                     QStringList{"-f", "-y", "-o", trace, "-e",
                                 "trace=openat,unlink,unlinkat,fsync,fdatasync,write,pwrite64",
                                 QStringLiteral(CATALOGUE_WRITER), path, "10", QString::number(changes)} +
                         weakening);
        QVERIFY(writer.waitForFinished(60000));
        const QByteArray errors = writer.readAllStandardError();
        if (errors.contains("PTRACE") && errors.contains("Operation not permitted"))
            QSKIP("this system does not let strace trace a program");
        QVERIFY2(writer.exitCode() == 0, errors.constData());
        QFile traced(trace);
        QVERIFY(traced.open(QIODevice::ReadOnly));
        const QString risk = powerCutRisk(QString::fromLocal8Bit(traced.readAll()), path, changes);
        if (safe)
            QVERIFY2(risk.isEmpty(), qPrintable(risk));
        else
            QVERIFY2(!risk.isEmpty(), "the check finds no risk in settings that lose reported changes");
        QCOMPARE(
            TestUtil::sqlite(path, QStringLiteral("SELECT count(*) FROM Backups WHERE DATE IS NOT NULL")),
            QString::number(changes));
    }

    void killedWriterLosesNothingReported()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Backup.mdb"));
        {
            Catalogue c;
            c.OpenCatalogue(path);
        }

        QMap<qint64, int> reported; // ID -> n
        int next = 0;
        auto* random = QRandomGenerator::global();
        for (int round = 0; round < 12; ++round) {
            QProcess writer;
            writer.start(QStringLiteral(CATALOGUE_WRITER), {path, QString::number(next)});
            QVERIFY(writer.waitForStarted());
            // The kill comes once the writer has reported a few changes, while it is busy with the next one:
            // at a moment that follows the writer, not the clock.
            const int before = static_cast<int>(random->bounded(1, 5));
            QByteArray output;
            while (output.count('\n') < before && writer.state() == QProcess::Running)
                if (writer.waitForReadyRead(30000))
                    output += writer.readAllStandardOutput();
            QVERIFY2(output.count('\n') >= before, writer.readAllStandardError().constData());
            ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
            QVERIFY(writer.waitForFinished(10000));
            output += writer.readAllStandardOutput();
            const QList<QByteArray> lines = output.split('\n');
            for (const QByteArray& line : lines) {
                const QList<QByteArray> parts = line.split(' ');
                if (parts.size() == 3 && parts[0] == "done") {
                    reported.insert(parts[1].toLongLong(), parts[2].toInt());
                    next = std::max(next, parts[2].toInt() + 1);
                }
            }
            QCOMPARE(TestUtil::sqlite(path, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
            next += 1000; // a pair that was under way when the kill came must not collide with the next round
        }

        Catalogue c;
        c.OpenCatalogue(path);
        for (auto it = reported.cbegin(); it != reported.cend(); ++it) {
            const auto record = c.ReadItemById(it.key());
            QVERIFY2(record, qPrintable(QStringLiteral("reported item %1 is missing").arg(it.key())));
            QCOMPARE(*record->name, QStringLiteral("item %1").arg(it.value()));
            QCOMPARE(*record->date, QStringLiteral("date %1").arg(it.value()));
        }
    }
};

QTEST_GUILESS_MAIN(TestCatalogueCrash)
#include "TestCatalogueCrash.moc"
