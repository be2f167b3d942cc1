// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "jobs/Wildcard.h"

#include <QStringList>

#include <vector>

/// Chooses entries of an archive by the patterns of a command line. A pattern selects each entry whose name
/// it matches (`*` and `?`, letter case ignored, `*` also spans folders) and everything inside each folder
/// whose path it matches. A leading or trailing "/" is ignored, so that the absolute path of a file or
/// folder selects it in an archive whose names were stored from the root. No pattern selects everything.
class EntrySelection
{
public:
    explicit EntrySelection(const QStringList& patterns = {});

    /// Whether an entry name ("a/b/c.txt") is selected; remembers which patterns matched.
    bool selects(const QString& name);

    /// The patterns that have selected nothing so far, as given.
    QStringList unmatched() const;

private:
    QStringList m_given;
    std::vector<Wildcard> m_patterns;
    std::vector<bool> m_matched;
};
