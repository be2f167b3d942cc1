// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

/// A file-name wildcard: `*` stands for any run of characters, `?` for one character, and letter case is
/// ignored. A pattern ending in ".*" also matches names without a dot, so "*.*" matches every file.
class Wildcard
{
public:
    explicit Wildcard(const QString& pattern);

    bool matches(const QString& name) const;
    const QString& pattern() const { return m_pattern; }

private:
    static bool match(const QString& pattern, const QString& name);

    QString m_pattern;
    QString m_folded;
};
