// SPDX-License-Identifier: GPL-3.0-or-later
#include "backup/VerifyRunner.h"

#include "backup/BackupRowTexts.h"
#include "backup/ItemArchive.h"
#include "backup/RunLauncher.h"
#include "catalogue/Catalogue.h"
#include "journal/RunJournal.h"
#include "platform/ProcessIdentity.h"
#include "platform/VostralError.h"

#include <QDir>

// The window's combo box and the page display reach one Catalogue through this reference, which
// must outlive the runner.
VerifyRunner::VerifyRunner(Catalogue& catalogue) : m_catalogue(catalogue)
{}

// Backslashes are counted and held back until the next character shows whether they come before a
// quote. For example `a"b` gives `"a\"b"`, and `C:\a b\` gives `"C:\a b\\"`: the inner backslash
// stays single, and the trailing one is doubled so it cannot escape the closing quote.
QString VerifyRunner::quoted(const QString& argument)
{
    QString text = QStringLiteral("\"");
    qsizetype backslashes = 0;
    for (const QChar c : argument) {
        if (c == QLatin1Char('\\')) {
            ++backslashes;
            // The counted backslashes are written only once a character that is not a backslash
            // follows, or at the end.
            continue;
        }
        // Backslashes before a double quote are doubled, and the quote itself escaped.
        if (c == QLatin1Char('"'))
            text += QString(backslashes * 2 + 1, QLatin1Char('\\'));
        else
            text += QString(backslashes, QLatin1Char('\\'));
        backslashes = 0;
        text += c;
    }
    // The closing quote must not be escaped by backslashes that end the argument.
    text += QString(backslashes * 2, QLatin1Char('\\'));
    return text + QLatin1Char('"');
}

// The checks come in a fixed order: writable catalogue, then existing item, then archive. Only
// after all three pass is anything written to the journal, so a failed check leaves no run behind.
VerifyRunner::Prepared VerifyRunner::prepare(const BackupRowTexts& row) const
{
    const qint64 itemId = ParseItemId(row.key);
    // A verify whose outcome cannot be kept is not started.
    m_catalogue.requireWritable(QStringLiteral("%1 could not be verified").arg(row.name));
    if (!m_catalogue.FindItemById(itemId))
        throw VostralError(
            ErrorNumber::NoSuchItem,
            QStringLiteral("%1 could not be verified: the catalogue %2 has no item with the ID %3.")
                .arg(row.name, QDir::toNativeSeparators(m_catalogue.path()))
                .arg(itemId));
    const ItemArchive archive = ItemArchive::of(m_catalogue, row);
    Prepared prepared;
    prepared.program = archive.program;
    prepared.archive = archive.path;
    // The text begins with a blank before the switch. For the path `D:\Backups\x.zip` it reads `
    // -test "D:\Backups\x.zip"`.
    prepared.argumentText = QStringLiteral(" -test ") + quoted(archive.path);
    NewRun run;
    run.itemId = itemId;
    run.kind = RunKind::Verify;
    run.started = QDateTime::currentDateTimeUtc();
    run.program = prepared.program;
    run.argumentText = prepared.argumentText;
    run.archive = prepared.archive;
    // The run is recorded under this process's identity, and the returned ID is what the launcher
    // is given.
    prepared.runId = RunJournal(m_catalogue.store()).beginRun(run, ProcessIdentity::current());
    return prepared;
}

qint64 VerifyRunner::run(const BackupRowTexts& row) const
{
    // If prepare raises, nothing is recorded or launched.
    return RunLauncher::launch(m_catalogue, prepare(row).runId);
}
