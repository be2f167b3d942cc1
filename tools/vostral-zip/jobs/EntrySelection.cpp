// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/EntrySelection.h"

EntrySelection::EntrySelection(const QStringList& patterns) : m_given(patterns)
{
    for (const QString& given : patterns) {
        QString p = given;
        // As on the command line: a path written only with backslashes is read as if written with slashes.
        if (!p.contains(QLatin1Char('/')))
            p.replace(QLatin1Char('\\'), QLatin1Char('/'));
        while (p.startsWith(QLatin1Char('/')))
            p.remove(0, 1);
        while (p.endsWith(QLatin1Char('/')))
            p.chop(1);
        m_patterns.emplace_back(p);
    }
    m_matched.assign(m_patterns.size(), false);
}

bool EntrySelection::selects(const QString& name)
{
    if (m_patterns.empty())
        return true;
    bool selected = false;
    for (size_t i = 0; i < m_patterns.size(); ++i) {
        bool match = m_patterns[i].matches(name);
        // A folder that the pattern names selects what is inside it.
        for (qsizetype slash = name.indexOf(QLatin1Char('/')); !match && slash > 0;
             slash = name.indexOf(QLatin1Char('/'), slash + 1))
            match = m_patterns[i].matches(name.left(slash));
        if (match) {
            m_matched[i] = true;
            selected = true;
        }
    }
    return selected;
}

QStringList EntrySelection::unmatched() const
{
    QStringList out;
    for (size_t i = 0; i < m_patterns.size(); ++i)
        if (!m_matched[i])
            out << m_given[qsizetype(i)];
    return out;
}
