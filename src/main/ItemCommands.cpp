// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/ItemCommands.h"

#include "catalogue/Catalogue.h"
#include "item/ItemData.h"
#include "item/frmItem.h"
#include "main/ItemListView.h"
#include "platform/VostralError.h"
#include "ui/MessageBox.h"

#include <QDir>

namespace {

const QString Ready = QStringLiteral("Ready");
const QString Space = QStringLiteral(" ");

/// Puts the texts of a row back as they were (the key stays).
void restoreRow(ItemListModel* model, int index, const ItemListModel::Row& texts)
{
    // The stamp (sub-items 4 and 5) stays as it is now: a run may have ended since the edit began.
    model->setText(index, texts.text);
    for (int i : {1, 2, 3, 6})
        model->setSubItem(index, i, texts.subItems[static_cast<std::size_t>(i - 1)]);
}

} // namespace

ItemCommands::ItemCommands(Catalogue& catalogue, ItemListView& list, QWidget* owner, StatusText status)
    : m_catalogue(catalogue), m_list(list), m_owner(owner), m_status(std::move(status))
{}

bool ItemCommands::refusedAsReadOnly(const QString& command)
{
    if (!m_catalogue.isReadOnly())
        return false;
    MessageBox::show(
        m_owner,
        QStringLiteral("The catalogue %1 can only be read: %2.\n\nItems cannot be added, changed "
                       "or deleted until it can be changed.")
            .arg(QDir::toNativeSeparators(m_catalogue.path()), m_catalogue.readOnlyReason()),
        MessageBox::Buttons::Ok, MessageBox::Icon::Information, command);
    m_status(Ready);
    return true;
}

bool ItemCommands::storeOrGiveUp(const QString& command, const std::function<void()>& change)
{
    for (;;) {
        try {
            change();
            return true;
        } catch (const VostralError& error) {
            if (error.number() != ErrorNumber::ReadOnlyCatalogue)
                throw;
            // A catalogue opened for reading stays so for the whole run: trying again cannot help.
            if (m_catalogue.isReadOnly()) {
                MessageBox::show(m_owner, error.description(), MessageBox::Buttons::Ok,
                                 MessageBox::Icon::Critical, command);
                return false;
            }
            // What the user typed is still here: once the catalogue can be changed again, it can be stored.
            if (MessageBox::show(
                    m_owner,
                    error.description() + QStringLiteral("\n\nTry again? With No, the change is given up."),
                    MessageBox::Buttons::YesNo, MessageBox::Icon::Critical, command) != MessageBox::Yes)
                return false;
        }
    }
}

QString ItemCommands::placeholderKey() const
{
    QString key = QStringLiteral("I999");
    // An item with ID 999 already owns "I999": pick a key no row has (it never reaches the catalogue).
    for (int n = 1; m_list.model()->containsKey(key); ++n)
        key = QStringLiteral("I999~%1").arg(n);
    return key;
}

void ItemCommands::showItemEditor(bool newItem)
{
    ItemListModel* model = m_list.model();
    const int row = m_list.selectedRow();
    ItemData[0] = model->row(row).text;
    for (int i = 1; i <= 5; ++i)
        ItemData[i] = model->row(row).subItems[i - 1];
    ItemSubFolders = model->row(row).subFolders();

    {
        frmItem editor(m_owner, model->groups());
        editor.setWindowTitle(ItemCaption);
        QStringList others;
        for (int r = 0; r < model->rowCount(); ++r)
            if (r != row)
                others << model->row(r).text;
        editor.setOtherItems(others, newItem);
        editor.exec();
    }

    // The editor changes the name, folder, mask, group and sub-folders; the date and time are shown, not
    // edited, and a run that ended while the editor was open has stamped the row since.
    model->setText(row, ItemData[0]);
    for (int i = 1; i <= 3; ++i)
        model->setSubItem(row, i, ItemData[i]);
    model->setSubItem(row, 6, ItemSubFolders ? QStringLiteral("Yes") : QStringLiteral("No"));
}

void ItemCommands::addItem()
{
    if (refusedAsReadOnly(QStringLiteral("Add Item")))
        return;
    ItemCaption = QStringLiteral("Vostral v2.0 Add Item");
    ItemCancelled = false;
    ItemListModel* model = m_list.model();
    const int row = model->addRow(
        {placeholderKey(),
         QStringLiteral("New Item"),
         {QString(), QStringLiteral("*.*"), QString(), QString(), QString(), QStringLiteral("No")}});
    model->showNeverBackedUp(row);
    m_list.selectRow(row);
    m_status(QStringLiteral("Add Item"));
    showItemEditor(true);
    qint64 id = 0;
    if (!ItemCancelled && storeOrGiveUp(QStringLiteral("Add Item"), [&] {
            id = m_catalogue.AppendItem(ItemData[0], ItemData[1], ItemData[2], ItemData[3], ItemSubFolders);
        }))
        model->setKey(row, ItemKey(id));
    else
        model->removeRow(row);
    m_status(Ready);
}

void ItemCommands::editItem()
{
    const int row = m_list.selectedRow();
    if (row < 0) {
        m_status(Ready);
        return;
    }
    if (refusedAsReadOnly(QStringLiteral("Edit Item")))
        return;
    ItemCaption = QStringLiteral("Vostral v2.0 Edit Item");
    m_status(QStringLiteral("Edit Item"));
    ItemListModel* model = m_list.model();
    const ItemListModel::Row before = model->row(row);
    showItemEditor();
    if (!ItemCancelled) {
        const qint64 id = ParseItemId(before.key);
        try {
            if (!storeOrGiveUp(QStringLiteral("Edit Item"), [&] {
                    m_catalogue.UpdateItemById(id, ItemData[0], ItemData[1], ItemData[2], ItemData[3],
                                               ItemSubFolders);
                }))
                restoreRow(model, row, before);
        } catch (const VostralError& error) {
            if (error.number() != ErrorNumber::NoSuchItem)
                throw;
            readdDeletedItem(row, before.text);
        }
    }
    m_status(Ready);
}

void ItemCommands::readdDeletedItem(int row, const QString& oldName)
{
    // Another copy of the program deleted the item while it was being edited: the edit is not dropped
    // without a word, and the list does not keep a row for a record that is gone.
    ItemListModel* model = m_list.model();
    qint64 id = 0;
    if (MessageBox::show(
            m_owner,
            QStringLiteral("The item %1 is no longer in the catalogue %2: another copy of Vostral "
                           "may have deleted it. Your changes were not saved.\n\nAdd it to the "
                           "catalogue again, with your changes? With No, it is taken off the list.")
                .arg(oldName, QDir::toNativeSeparators(m_catalogue.path())),
            MessageBox::Buttons::YesNo, MessageBox::Icon::Critical,
            QStringLiteral("Edit Item")) == MessageBox::Yes &&
        storeOrGiveUp(QStringLiteral("Edit Item"), [&] {
            id = m_catalogue.AppendItem(ItemData[0], ItemData[1], ItemData[2], ItemData[3], ItemSubFolders);
        })) {
        model->setKey(row, ItemKey(id));
        // A new record has no backup yet.
        model->setSubItem(row, 4, Space);
        model->setSubItem(row, 5, Space);
        model->showNeverBackedUp(row);
    } else {
        model->removeRow(row);
    }
}

void ItemCommands::deleteItem()
{
    const int row = m_list.selectedRow();
    if (row < 0) {
        m_status(Ready);
        return;
    }
    if (refusedAsReadOnly(QStringLiteral("Delete Item")))
        return;
    m_status(QStringLiteral("Delete Item"));
    const QString name = m_list.model()->row(row).text;
    const QString prompt = QStringLiteral("Delete ") + name + QStringLiteral(" - are you sure?");
    if (MessageBox::show(m_owner, prompt, MessageBox::Buttons::YesNo, MessageBox::Icon::Critical,
                         QStringLiteral("Confirm Deletion")) == MessageBox::Yes) {
        try {
            m_catalogue.DeleteItemById(ParseItemId(m_list.model()->row(row).key));
            m_list.model()->removeRow(row);
        } catch (const VostralError& error) {
            if (error.number() == ErrorNumber::ReadOnlyCatalogue) {
                // Nothing was deleted: the row stays with its record.
                MessageBox::show(m_owner, error.description(), MessageBox::Buttons::Ok,
                                 MessageBox::Icon::Critical, QStringLiteral("Delete Item"));
            } else if (error.number() == ErrorNumber::NoSuchItem) {
                MessageBox::show(
                    m_owner,
                    QStringLiteral("The item %1 was no longer in the catalogue %2: another copy of "
                                   "Vostral may have deleted it. It is taken off the list.")
                        .arg(name, QDir::toNativeSeparators(m_catalogue.path())),
                    MessageBox::Buttons::Ok, MessageBox::Icon::Information, QStringLiteral("Delete Item"));
                m_list.model()->removeRow(row);
            } else {
                throw;
            }
        }
    }
    m_status(Ready);
}
