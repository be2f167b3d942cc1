// SPDX-License-Identifier: GPL-3.0-or-later
#include "backup/BackupRowTexts.h"
#include "backup/ItemArchive.h"
#include "restore/RestoreWindow.h"
#include "restore/frmRestore.h"

namespace RestoreWindow {

// Shows the Restore dialog modally for the item's archive and returns when it closes; the dialog
// is destroyed on return.
void show(QWidget* parent, Catalogue& catalogue, const BackupRowTexts& row)
{
    frmRestore window(ItemArchive::of(catalogue, row), row, parent);
    window.exec();
}

} // namespace RestoreWindow
