// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <functional>

class Catalogue;
class ItemListView;
class QWidget;

/// The main window's item commands: add, edit and delete an item, in the list and the catalogue alike.
/// A catalogue that can only be read refuses the command before anything is begun; a change refused as
/// read-only while it is stored is offered again, with what was typed kept, until the user gives it up.
/// An item another copy of the program deleted is said so and taken off the list (or added again).
class ItemCommands
{
public:
    /// Shows a text in the window's status panel.
    using StatusText = std::function<void(const QString&)>;

    /// `owner` owns the item editor and the message boxes.
    ItemCommands(Catalogue& catalogue, ItemListView& list, QWidget* owner, StatusText status);

    /// Adds a row, opens the editor on it and stores the item; a cancelled add leaves no row.
    void addItem();
    /// Opens the editor on the selected row and stores what it gives; Cancel puts the row back.
    void editItem();
    /// Deletes the selected row's item, after asking.
    void deleteItem();

private:
    /// Opens the item editor on the selected row (through ItemData) and shows what it gave in the row;
    /// newItem for a row just added.
    void showItemEditor(bool newItem = false);
    void readdDeletedItem(int row, const QString& oldName);
    /// Says so and returns true when the catalogue can only be read, before a change is begun.
    bool refusedAsReadOnly(const QString& command);
    /// Runs a change of the catalogue; while the catalogue refuses it as read-only, says why and offers to
    /// try again. Returns false when the user gives the change up.
    bool storeOrGiveUp(const QString& command, const std::function<void()>& change);
    /// A key for a new row that no row has.
    QString placeholderKey() const;

    Catalogue& m_catalogue;
    ItemListView& m_list;
    QWidget* m_owner;
    StatusText m_status;
};
