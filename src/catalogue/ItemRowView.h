// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <array>

/// The texts of one list row, made from one catalogue record. A field without a value reads " ".
struct ItemRowView
{
    QString key;  // "I" followed by the ID
    QString name; // "APPLIC"
    /// Sub-items 1 to 6: path, mask, group, backup date, backup time, "Yes"/"No".
    std::array<QString, 6> subItems;

    const QString& subItem(int index) const { return subItems.at(static_cast<std::size_t>(index - 1)); }
};
