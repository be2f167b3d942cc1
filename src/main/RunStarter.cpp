// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/RunStarter.h"

#include "backup/BackupBatch.h"
#include "backup/BackupRowTexts.h"
#include "backup/BackupRunner.h"
#include "backup/VerifyRunner.h"
#include "catalogue/Catalogue.h"
#include "journal/RunMonitor.h"
#include "main/ItemListView.h"
#include "platform/VostralError.h"
#include "restore/RestoreWindow.h"
#include "ui/ChoiceDialog.h"
#include "ui/MessageBox.h"

#include <QDir>

namespace {

// The status text each command here leaves when it returns; an error passed on by `throw` skips
// it, and the command's own status stays shown.
const QString Ready = QStringLiteral("Ready");

} // namespace

// Only references are kept of the catalogue, the list and the run monitor, so each must outlive
// this starter.
RunStarter::RunStarter(Catalogue& catalogue, ItemListView& list, RunMonitor& runs, QWidget* owner,
                       StatusText status)
    : m_catalogue(catalogue), m_list(list), m_runs(runs), m_owner(owner), m_status(std::move(status))
{}

void RunStarter::backupItem()
{
    // With no row selected nothing runs, and the status goes back to Ready at once.
    const int row = m_list.selectedRow();
    if (row < 0) {
        m_status(Ready);
        return;
    }
    m_status(QStringLiteral("Backing-up Item"));
    ItemListModel* model = m_list.model();
    // The runner gets the row's key, name, path, mask and sub-folder text; the name is copied for
    // the message shown when the item is gone.
    const ItemListModel::Row& texts = model->row(row);
    // The row's date and time change only once the run has written its archive (ItemListModel::showStamp).
    const QString name = texts.text;
    // A failed run is sorted by its error number; the groups of numbers below differ in whether
    // the journal is read and in the message's icon.
    try {
        BackupRunner(m_catalogue)
            .run({texts.key, texts.text, texts.path(), texts.mask(), texts.subFoldersText()});
        // The journal is looked at at once, so the run's record reaches the rows without waiting
        // for the monitor's next look.
        m_runs.poll(true);
    } catch (const VostralError& error) {
        if (error.number() == ErrorNumber::ProcessStart) {
            // An archiver that cannot be started is the user's to fix; the program goes on, nothing is
            // stamped, and the journal shows the failed start.
            m_runs.poll(true);
            MessageBox::show(m_owner, error.description() + QStringLiteral("\n\nThe item was not backed up."),
                             MessageBox::Buttons::Ok, MessageBox::Icon::Critical,
                             QStringLiteral("Backup Item"));
        } else if (error.number() == ErrorNumber::ReadOnlyCatalogue ||
                   error.number() == ErrorNumber::UnsafeItem) {
            // A run whose outcome cannot be kept is not started: it would look like no backup at all.
            MessageBox::show(m_owner, error.description() + QStringLiteral("\n\nThe item was not backed up."),
                             MessageBox::Buttons::Ok, MessageBox::Icon::Critical,
                             QStringLiteral("Backup Item"));
        } else if (error.number() == ErrorNumber::DriveMissing) {
            // Recorded in the journal as not run; nothing was written, and the stamp stays.
            m_runs.poll(true);
            // Shown as information, without the "not backed up" line that the errors above add.
            MessageBox::show(m_owner, error.description(), MessageBox::Buttons::Ok,
                             MessageBox::Icon::Information, QStringLiteral("Backup Item"));
        } else if (error.number() == ErrorNumber::NoSuchItem) {
            MessageBox::show(
                m_owner,
                QStringLiteral("The item %1 is no longer in the catalogue %2: another copy of Vostral may "
                               "have deleted it. It was not backed up, and it is taken off the list.")
                    .arg(name, QDir::toNativeSeparators(m_catalogue.path())),
                MessageBox::Buttons::Ok, MessageBox::Icon::Information, QStringLiteral("Backup Item"));
            // Takes off the row selected when the command began, by the index read then.
            model->removeRow(row);
        } else {
            // Any other error goes to the caller, and the status is not set back to Ready.
            throw;
        }
    }
    m_status(Ready);
}

void RunStarter::verifyItem()
{
    // Unlike backupItem, no selection leaves the status as it was.
    const int row = m_list.selectedRow();
    if (row < 0)
        return;
    const ItemListModel::Row& texts = m_list.model()->row(row);
    const QString name = texts.text;
    m_status(QStringLiteral("Verifying Item"));
    try {
        VerifyRunner(m_catalogue)
            .run({texts.key, texts.text, texts.path(), texts.mask(), texts.subFoldersText()});
        m_runs.poll(true);
    } catch (const VostralError& error) {
        // Only these three errors are handled, all alike: the journal is read and a critical
        // message says the archive was not verified.
        if (error.number() != ErrorNumber::ProcessStart && error.number() != ErrorNumber::ReadOnlyCatalogue &&
            error.number() != ErrorNumber::NoSuchItem)
            throw;
        m_runs.poll(true);
        MessageBox::show(m_owner, error.description() + QStringLiteral("\n\nThe archive was not verified."),
                         MessageBox::Buttons::Ok, MessageBox::Icon::Critical, QStringLiteral("Verify Item"));
    }
    m_status(Ready);
}

void RunStarter::restoreItem()
{
    const int row = m_list.selectedRow();
    if (row < 0)
        return;
    const ItemListModel::Row& texts = m_list.model()->row(row);
    m_status(QStringLiteral("Restoring Item"));
    // The restore window gets the row's same five texts; Ready shows once `show` returns.
    RestoreWindow::show(m_owner, m_catalogue,
                        {texts.key, texts.text, texts.path(), texts.mask(), texts.subFoldersText()});
    m_status(Ready);
}
void RunStarter::backupGroup()
{
    const QString command = QStringLiteral("Back Up Group");
    m_status(QStringLiteral("Backing-up Group"));
    const QStringList groups = m_list.model()->groups();
    // With no group to offer, no choice is shown, and the message says how to give items one.
    if (groups.isEmpty()) {
        MessageBox::show(
            m_owner,
            QStringLiteral("No item is in a group. Give items a group in the item editor, then back "
                           "them up together here."),
            MessageBox::Buttons::Ok, MessageBox::Icon::Information, command);
        m_status(Ready);
        return;
    }
    const std::optional<QString> group =
        ChoiceDialog::choose(m_owner, command, QStringLiteral("&Group:"), groups);
    // With no group chosen, no batch starts.
    if (group)
        startBatch(*group, command);
    m_status(Ready);
}

void RunStarter::backupAll()
{
    m_status(QStringLiteral("Backing-up All Items"));
    // An empty list starts nothing and says nothing; the empty group asks startBatch for every
    // item.
    if (m_list.model()->rowCount() > 0)
        startBatch(QString(), QStringLiteral("Back Up All"));
    m_status(Ready);
}

void RunStarter::startBatch(const QString& group, const QString& command)
{
    // Checked here, before any process starts, since the batch could record none of its outcomes.
    if (m_catalogue.isReadOnly()) {
        MessageBox::show(
            m_owner,
            QStringLiteral("The catalogue %1 can only be read: %2.\n\nNothing was backed up: the "
                           "outcomes could not be recorded.")
                .arg(QDir::toNativeSeparators(m_catalogue.path()), m_catalogue.readOnlyReason()),
            MessageBox::Buttons::Ok, MessageBox::Icon::Critical, command);
        return;
    }
    try {
        // The batch gets the catalogue's path and the group; an empty group means every item.
        BackupBatch::launch(m_catalogue.path(), group);
    } catch (const VostralError& error) {
        // Only a failed start is reported here; every other error reaches the caller.
        if (error.number() != ErrorNumber::ProcessStart)
            throw;
        MessageBox::show(m_owner, error.description() + QStringLiteral("\n\nNothing was backed up."),
                         MessageBox::Buttons::Ok, MessageBox::Icon::Critical, command);
    }
}
