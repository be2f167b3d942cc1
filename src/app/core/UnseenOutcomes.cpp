// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/core/UnseenOutcomes.h"

#include "catalogue/Catalogue.h"
#include "journal/RunJournal.h"
#include "journal/RunSummary.h"
#include "settings/SettingsStore.h"

#include <QFileInfo>

namespace UnseenOutcomes {

namespace {

// The run notice and the overdue notice keep all their keys in this one settings section.
const QString Section = QStringLiteral("Journal");
const QString CatalogueKey = QStringLiteral("SeenCatalogue");
const QString ChangeKey = QStringLiteral("SeenChange");
const QString OverdueDayKey = QStringLiteral("OverdueShownDay");

QString catalogueName(Catalogue& catalogue)
{
    // The absolute path is the catalogue's identity, so one opened by a relative path matches the
    // same file opened by its absolute path.
    return QFileInfo(catalogue.path()).absoluteFilePath();
}

bool worthTelling(const RunRecord& run)
{
    // Only these end states lead to a line in the notice; every other state is left out.
    switch (run.end.state) {
    case RunState::Partial:
    case RunState::Failed:
    case RunState::NotStarted:
    case RunState::Interrupted:
        return true;
    default:
        return false;
    }
}

void record(Catalogue& catalogue, qint64 change)
{
    // Both keys are written together, so the stored change number always belongs to the stored
    // catalogue name.
    SettingsStore::WriteSetting(Section, CatalogueKey, catalogueName(catalogue));
    SettingsStore::WriteSetting(Section, ChangeKey, QString::number(change));
}

} // namespace

QList<RunRecord> takeUnseen(Catalogue& catalogue)
{
    const RunJournal journal(catalogue.store());
    const qint64 now = journal.lastChange();
    bool known = SettingsStore::ReadSetting(Section, CatalogueKey, QString()) == catalogueName(catalogue);
    bool ok = false;
    const qint64 seen = SettingsStore::ReadSetting(Section, ChangeKey, QString()).toLongLong(&ok);
    // Another file at the same path (a catalogue put back from a copy) counts as one not seen before.
    known = known && ok && seen <= now;
    QList<RunRecord> unseen;
    // Known needs a matching name, a readable number and a seen number not above the journal's
    // own; with seen 40 and now 35 nothing is listed and 35 is recorded.
    if (known)
        for (const RunRecord& run : journal.changedSince(seen))
            if (worthTelling(run))
                unseen.append(run);
    // The settings are written only when something moved, a catalogue not known or a new change
    // number; an unchanged journal leaves them untouched.
    if (!known || now != seen)
        record(catalogue, now);
    return unseen;
}

void markSeen(Catalogue& catalogue)
{
    // A catalogue that is not open records nothing, and the earlier mark stays in place.
    if (catalogue.isOpen())
        record(catalogue, RunJournal(catalogue.store()).lastChange());
}

QList<ItemStatus> takeOverdue(const QList<ItemStatus>& items, const QDateTime& now)
{
    QList<ItemStatus> overdue;
    for (const ItemStatus& item : items)
        if (item.standing.overdue)
            overdue.append(item);
    // With nothing overdue the day is not recorded, so an item that becomes overdue later the same
    // day is still told at the next start.
    if (overdue.isEmpty())
        return overdue;
    // Said once a day: every start of the window saying it again would soon go unread.
    if (overdueToldOn(now))
        return {};
    // The day is stored as the local date in ISO form, the same string overdueToldOn builds to
    // compare with.
    SettingsStore::WriteSetting(Section, OverdueDayKey, now.toLocalTime().date().toString(Qt::ISODate));
    return overdue;
}

bool overdueToldOn(const QDateTime& now)
{
    // Before anything is stored the read gives an empty string, which never equals a date, so the
    // first start always tells.
    return SettingsStore::ReadSetting(Section, OverdueDayKey, QString()) ==
           now.toLocalTime().date().toString(Qt::ISODate);
}

QString noticeText(const QList<RunRecord>& runs, const QList<ItemStatus>& overdue, const QLocale& locale,
                   int limit)
{
    QStringList parts;
    // The runs' paragraph comes first and the overdue paragraph after it, with a blank line
    // between them.
    if (!runs.isEmpty())
        parts << noticeText(runs, locale, limit);
    if (!overdue.isEmpty()) {
        QStringList lines;
        for (qsizetype i = 0; i < overdue.size() && i < limit; ++i) {
            QString name = overdue.at(i).row.name.trimmed();
            // Control characters in an item's name become spaces, so a name cannot break its
            // bulleted line.
            for (QChar& c : name)
                if (c.category() == QChar::Other_Control)
                    c = QLatin1Char(' ');
            lines << QStringLiteral("\u2022 %1: %2").arg(name, Overdue::text(overdue.at(i).standing));
        }
        // With 13 overdue items and a limit of 10, ten lines are shown and then "and 3 more".
        if (overdue.size() > limit)
            lines << QStringLiteral("and %1 more").arg(locale.toString(overdue.size() - limit));
        parts << QStringLiteral(
                     "%1 not been backed up for a while:\n\n%2\n\nOptions sets after how many days "
                     "an item counts as overdue (0 turns the warning off).")
                     .arg(overdue.size() == 1
                              ? QStringLiteral("1 item has")
                              : QStringLiteral("%1 items have").arg(locale.toString(overdue.size())),
                          lines.join(QLatin1Char('\n')));
    }
    return parts.join(QStringLiteral("\n\n"));
}

QString noticeText(const QList<RunRecord>& runs, const QLocale& locale, int limit)
{
    QStringList lines;
    // Runs are shown in the order given, which takeUnseen returns oldest first.
    for (qsizetype i = 0; i < runs.size() && i < limit; ++i) {
        const RunRecord& run = runs.at(i);
        lines << QStringLiteral("\u2022 %1, %2 of %3: %4")
                     .arg(run.itemName, run.kind,
                          locale.toString(run.started.toLocalTime(), QLocale::ShortFormat),
                          RunSummary::text(run, locale));
    }
    if (runs.size() > limit)
        lines << QStringLiteral("and %1 more").arg(locale.toString(runs.size() - limit));
    // One run reads "1 run did not go well"; more are counted in the locale's digits, as in "12
    // runs".
    return QStringLiteral("Since Vostral's window was last open, %1 did not go well:\n\n%2\n\nHistory shows "
                          "each run with the files it could not store and the archiver's own words.")
        .arg(runs.size() == 1 ? QStringLiteral("1 run")
                              : QStringLiteral("%1 runs").arg(locale.toString(runs.size())),
             lines.join(QLatin1Char('\n')));
}

} // namespace UnseenOutcomes
