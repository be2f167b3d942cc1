// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/Wildcard.h"

Wildcard::Wildcard(const QString& pattern) : m_pattern(pattern), m_folded(pattern.toCaseFolded())
{}

bool Wildcard::matches(const QString& name) const
{
    const QString folded = name.toCaseFolded();
    if (match(m_folded, folded))
        return true;
    // "name.*" also stands for "name" without any extension, as on the systems this syntax comes from.
    if (m_folded.endsWith(QLatin1String(".*")) && !folded.contains(QLatin1Char('.')))
        return match(m_folded.left(m_folded.size() - 2), folded);
    return false;
}

bool Wildcard::match(const QString& pattern, const QString& name)
{
    // Greedy matching with one back-track point: linear for the patterns people write. A "*" of the pattern
    // is always a wildcard, also where the name has a "*" of its own.
    qsizetype p = 0, n = 0, starP = -1, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == QLatin1Char('?') || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (starP >= 0) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}
