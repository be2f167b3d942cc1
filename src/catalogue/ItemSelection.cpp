// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/ItemSelection.h"

#include "catalogue/Catalogue.h"
#include "platform/VostralError.h"

#include <QSet>

#include <algorithm>

namespace {

// Marked noreturn, so itemAmong and groupAmong can end a path on a call to it without returning a
// value.
[[noreturn]] void unknown(const QString& description)
{
    throw VostralError(ErrorNumber::UnknownItem, description);
}

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Applies ParseItemId's rules and turns its error into false: "I12" is a key, while "i12", "I" and
// "12" are not.
bool isKey(const QString& text)
{
    try {
        ParseItemId(text);
        return true;
    } catch (const VostralError&) {
        return false;
    }
}

/// The rows whose field equals the text exactly or, when none does, without regard to letter case.
template <typename Field>
QList<ItemRowView> matching(const QList<ItemRowView>& rows, const QString& text, Field field)
{
    // The case-insensitive pass runs only when the exact pass finds nothing. With rows named
    // "Mail" and "mail", the text "mail" finds only "mail", but "MAIL" finds both.
    for (const Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
        QList<ItemRowView> found;
        std::copy_if(rows.cbegin(), rows.cend(), std::back_inserter(found),
                     [&](const ItemRowView& row) { return field(row).compare(text, cs) == 0; });
        if (!found.isEmpty())
            return found;
    }
    return {};
}

QStringList keysOf(const QList<ItemRowView>& rows)
{
    QStringList keys;
    for (const ItemRowView& row : rows)
        keys << row.key;
    return keys;
}

// Sub-item 3 is the group column; distinctGroups drops blank groups and repeats.
QStringList groupsOf(const QList<ItemRowView>& rows)
{
    QStringList texts;
    for (const ItemRowView& row : rows)
        texts << row.subItem(3);
    return ItemSelection::distinctGroups(texts);
}

// Text of key form first collects the row with that key; name matches are then added unless they
// are that same row. Example: if "I12" is the key of one item and the name of another, found holds
// both and the call raises, listing both keys.
ItemRowView itemAmong(const QList<ItemRowView>& rows, const QString& nameOrKey)
{
    QList<ItemRowView> found;
    if (isKey(nameOrKey))
        std::copy_if(rows.cbegin(), rows.cend(), std::back_inserter(found),
                     [&](const ItemRowView& row) { return row.key == nameOrKey; });
    const QList<ItemRowView> named =
        matching(rows, nameOrKey, [](const ItemRowView& row) -> const QString& { return row.name; });
    for (const ItemRowView& row : named)
        if (row.key != nameOrKey)
            found << row;
    if (found.size() == 1)
        return found.constFirst();
    if (found.isEmpty()) {
        // Both the key and the name are mentioned only when the text had key form.
        if (isKey(nameOrKey))
            unknown(QStringLiteral("No item has the key %1, and no item is called %2. \"vostral --list\" "
                                   "shows the items.")
                        .arg(nameOrKey, quoted(nameOrKey)));
        unknown(QStringLiteral("No item is called %1. \"vostral --list\" shows the items.")
                    .arg(quoted(nameOrKey)));
    }
    // Reached with two or more matches.
    unknown(QStringLiteral("%1 names %2 items: %3. Name one of them by its key.")
                .arg(quoted(nameOrKey))
                .arg(found.size())
                .arg(keysOf(found).join(QStringLiteral(", "))));
}

// Rows are matched on groupOf, so a blank group compares as empty. With groups "Work" and "WORK"
// but no "work", the text "work" matches both only in the case-insensitive pass, groupsOf gives
// two names, and the call raises.
QList<ItemRowView> groupAmong(const QList<ItemRowView>& rows, const QString& groupName)
{
    const QList<ItemRowView> found = matching(rows, groupName, ItemSelection::groupOf);
    const QStringList names = groupsOf(found);
    if (names.size() > 1)
        unknown(QStringLiteral("No group is called %1, and %2 groups differ from it only in letter case: %3. "
                               "Name one of them exactly.")
                    .arg(quoted(groupName))
                    .arg(names.size())
                    .arg(names.join(QStringLiteral(", "))));
    // An empty name would match every item without a group, since groupOf gives those rows an
    // empty text; the trimmed test makes a blank name an error instead.
    if (found.isEmpty() || groupName.trimmed().isEmpty()) {
        const QStringList existing = groupsOf(rows);
        unknown(existing.isEmpty() ? QStringLiteral("No item is in a group called %1: no item has a group.")
                                         .arg(quoted(groupName))
                                   : QStringLiteral("No item is in a group called %1. The groups are: %2.")
                                         .arg(quoted(groupName), existing.join(QStringLiteral(", "))));
    }
    return found;
}

} // namespace

namespace ItemSelection {

QString groupOf(const ItemRowView& row)
{
    const QString& text = row.subItem(3);
    // A non-blank group is returned untrimmed, so " Work" and "Work" are different groups.
    return text.trimmed().isEmpty() ? QString() : text;
}

QStringList groups(const Catalogue& catalogue)
{
    return groupsOf(all(catalogue));
}

QStringList distinctGroups(const QStringList& groupTexts)
{
    QStringList names;
    QSet<QString> seen;
    for (const QString& text : groupTexts) {
        // seen compares exactly, so "Work" and "work" are both kept.
        if (!text.trimmed().isEmpty() && !seen.contains(text)) {
            seen.insert(text);
            names << text;
        }
    }
    // Ties under case folding fall back to plain comparison, where capitals come first: ["work",
    // "Home", "Work"] sorts to ["Home", "Work", "work"].
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int folded = a.compare(b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });
    return names;
}

QList<ItemRowView> all(const Catalogue& catalogue)
{
    QList<ItemRowView> rows;
    // Each row is copied, because ForEachItem reuses one row object for every record.
    catalogue.ForEachItem([&rows](const ItemRowView& row) { rows << row; });
    return rows;
}

ItemRowView item(const Catalogue& catalogue, const QString& nameOrKey)
{
    return itemAmong(all(catalogue), nameOrKey);
}

QList<ItemRowView> group(const Catalogue& catalogue, const QString& groupName)
{
    return groupAmong(all(catalogue), groupName);
}

// The catalogue is read once. itemAmong and groupAmong throw on the first unknown name, so the
// caller gets either every selected row or an error, never part of a list.
QList<ItemRowView> select(const Catalogue& catalogue, const QStringList& items, const QStringList& groups)
{
    const QList<ItemRowView> rows = all(catalogue);
    QList<ItemRowView> selected;
    QSet<QString> keys;
    // Keys decide what counts as a repeat, so an item both named and in a named group appears
    // once, at its first place.
    auto add = [&](const ItemRowView& row) {
        if (!keys.contains(row.key)) {
            keys.insert(row.key);
            selected << row;
        }
    };
    for (const QString& name : items)
        add(itemAmong(rows, name));
    for (const QString& name : groups)
        for (const ItemRowView& row : groupAmong(rows, name))
            add(row);
    return selected;
}

} // namespace ItemSelection
