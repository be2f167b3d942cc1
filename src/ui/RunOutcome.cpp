// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/RunOutcome.h"

#include <QPainter>
#include <QPixmap>

#include <array>

// Maps run states onto pictures. Starting shows as Running, NotStarted as Failed, and DriveMissing
// and Deferred both as NotRun.
RunOutcome runOutcome(RunState state)
{
    switch (state) {
    case RunState::Starting:
    case RunState::Running:
        return RunOutcome::Running;
    case RunState::Ok:
        return RunOutcome::Ok;
    case RunState::Partial:
        return RunOutcome::Partial;
    case RunState::Failed:
    case RunState::NotStarted:
        return RunOutcome::Failed;
    case RunState::Cancelled:
        return RunOutcome::Cancelled;
    case RunState::Interrupted:
        return RunOutcome::Interrupted;
    case RunState::DriveMissing:
    case RunState::Deferred:
        return RunOutcome::NotRun;
    }
    // Reached only for a value outside the named states.
    return RunOutcome::Unknown;
}

RunOutcome runOutcome(const ItemRuns& runs)
{
    // With no backup record the starting point is Unknown.
    const RunOutcome backup = runs.backup ? runOutcome(runs.backup->end.state) : RunOutcome::Unknown;
    // A backup still at work decides the picture outright. Without a verify, the backup alone
    // decides.
    if (backup == RunOutcome::Running || !runs.verify)
        return backup;
    // A verify at work with no backup on record shows as Running.
    if (!runs.backup && isOpen(runs.verify->end.state))
        return RunOutcome::Running;
    // Only a verify that ended Partial or Failed can change the picture; any other verify state
    // leaves the backup's outcome as it is.
    if (runs.verify->end.state != RunState::Partial && runs.verify->end.state != RunState::Failed)
        return backup;
    const RunOutcome found =
        runs.verify->end.state == RunState::Failed ? RunOutcome::Failed : RunOutcome::Partial;
    // From the least to the most to worry about.
    auto weight = [](RunOutcome outcome) {
        switch (outcome) {
        case RunOutcome::Failed:
            return 4;
        case RunOutcome::Partial:
            return 3;
        case RunOutcome::Interrupted:
            return 2;
        case RunOutcome::Cancelled:
            return 1;
        default:
            return 0;
        }
    };
    // The worse of the two by weight wins, and a tie keeps the backup. For example, backup Ok (0)
    // with verify Partial (3) gives Partial, while backup Failed (4) with verify Partial stays
    // Failed.
    return weight(found) > weight(backup) ? found : backup;
}

RunOutcome withOverdue(RunOutcome outcome)
{
    switch (outcome) {
    case RunOutcome::Partial:
    case RunOutcome::Failed:
    case RunOutcome::Running:
    case RunOutcome::NeverBackedUp:
        return outcome;
    default:
        return RunOutcome::Overdue;
    }
}

QIcon runOutcomeIcon(RunOutcome outcome)
{
    // Indexed by the enum's numeric value in declaration order. The null entry for Unknown means
    // no picture.
    static const char* const Names[] = {nullptr,  "never",     "running",     "ok",      "partial",
                                        "failed", "cancelled", "interrupted", "overdue", "notrun"};
    // Loaded once: every row shares the same few pictures.
    static std::array<QIcon, std::size(Names)> icons;
    const auto index = static_cast<std::size_t>(outcome);
    // An index past the table, or Unknown, gives a null icon.
    if (index >= icons.size() || !Names[index])
        return {};
    if (icons[index].isNull())
        icons[index] = QIcon(QStringLiteral(":/icons/run-%1.svg").arg(QLatin1String(Names[index])));
    return icons[index];
}

QIcon runOutcomeBadged(const QIcon& base, RunOutcome outcome)
{
    const QIcon badge = runOutcomeIcon(outcome);
    if (badge.isNull())
        return base;
    QIcon icon;
    // One pixmap per common size, so the icon is drawn sharp at each. At 32, for example, the
    // badge is 20 pixels square and placed at (12, 12).
    for (int side : {16, 24, 32, 48, 64}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        base.paint(&painter, QRect(0, 0, side, side));
        // Large enough to be told apart at a glance, small enough to leave the item's own picture seen.
        const int corner = side * 5 / 8;
        badge.paint(&painter, QRect(side - corner, side - corner, corner, corner));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
