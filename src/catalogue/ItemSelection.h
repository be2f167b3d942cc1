// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/ItemRowView.h"

#include <QList>
#include <QString>
#include <QStringList>

class Catalogue;

/// Finds the items a user names without the window: an item by its name or key, the items of a group, or
/// every item. Items come as the window's rows show them, in the catalogue's order. A name, key or group
/// that matches nothing, or more than one item, raises a VostralError numbered ErrorNumber::UnknownItem that
/// names it and says what would match.
namespace ItemSelection {

/// The group of a row; a group of blanks only (or none) is no group, an empty text.
QString groupOf(const ItemRowView& row);

/// The groups the items have, each once, in alphabetical order without regard to letter case.
QStringList groups(const Catalogue& catalogue);

/// The same order for group texts as rows show them: blank texts dropped, each group once.
QStringList distinctGroups(const QStringList& groupTexts);

/// Every item, in the catalogue's order.
QList<ItemRowView> all(const Catalogue& catalogue);

/// The item of this key ("I12") or name. A name matches exactly; when no name does, it matches without
/// regard to letter case. Several items of that name are an error that lists their keys.
ItemRowView item(const Catalogue& catalogue, const QString& nameOrKey);

/// The items of a group, in the catalogue's order; matched as names are.
QList<ItemRowView> group(const Catalogue& catalogue, const QString& groupName);

/// The named items in the order named, then the items of the named groups, each item once. Every name is
/// checked before anything is returned: one unknown name and nothing is selected.
QList<ItemRowView> select(const Catalogue& catalogue, const QStringList& items, const QStringList& groups);

} // namespace ItemSelection
