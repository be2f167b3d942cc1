// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/HistoryWindows.h"

#include "history/frmHistory.h"

HistoryWindows::HistoryWindows(Catalogue& catalogue, RunMonitor* runs, QWidget* owner)
    : m_catalogue(catalogue), m_runs(runs), m_owner(owner)
{}

frmHistory* HistoryWindows::raise(std::optional<qint64> itemId)
{
    // Windows delete themselves when closed and their QPointers become null; pruning them keeps
    // the loop below from using a deleted window.
    m_windows.removeAll(nullptr);
    // The item ids compare as optionals, so nullopt finds only the window of all items.
    for (const QPointer<frmHistory>& open : std::as_const(m_windows))
        if (open->itemId() == itemId) {
            open->show();
            open->raise();
            open->activateWindow();
            return open;
        }
    return nullptr;
}

frmHistory* HistoryWindows::open(std::optional<qint64> itemId, const QString& itemName)
{
    auto* window = new frmHistory(m_catalogue, itemId, itemName, m_runs, m_owner);
    // Because the window deletes itself on close, it is tracked through a QPointer, which turns
    // null once it is gone.
    window->setAttribute(Qt::WA_DeleteOnClose);
    m_windows.append(window);
    window->show();
    return window;
}

void HistoryWindows::closeAll()
{
    // Entries are not pruned here, so closed windows show up as null and are skipped.
    for (const QPointer<frmHistory>& window : std::as_const(m_windows))
        if (window)
            window->close();
}
