// SPDX-License-Identifier: GPL-3.0-or-later
#include "restore/StateLabel.h"

#include "journal/RunSummary.h"
#include "vostral-zip/VersionHistory.h"

#include <QDateTime>
#include <QLocale>

namespace StateLabel {

// Converts to local time and formats with a fixed pattern, so only the month name follows the
// locale.
QString moment(int64_t seconds)
{
    return QLocale().toString(QDateTime::fromSecsSinceEpoch(seconds), QStringLiteral("d MMM yyyy HH:mm"));
}

QString of(const StoredState& state, bool newest)
{
    // Four parts joined by middle dots. The changed count uses the locale's grouping, so 1234
    // becomes "1,234" in an English locale.
    const QString text = QStringLiteral("%1 \u00b7 %2 \u00b7 %3 \u00b7 %4 changed")
                             .arg(moment(state.time), RunSummary::filesText(qint64(state.files)),
                                  RunSummary::sizeText(qint64(state.bytes)),
                                  QLocale().toString(qulonglong(state.changedFiles)));
    return newest ? QStringLiteral("Newest: ") + text : text;
}

} // namespace StateLabel
