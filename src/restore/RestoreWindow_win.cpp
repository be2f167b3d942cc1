// SPDX-License-Identifier: GPL-3.0-or-later
#include "backup/BackupRowTexts.h"
#include "backup/ItemArchive.h"
#include "restore/RestoreWindow.h"
#include "ui/MessageBox.h"

#include <QDir>

namespace RestoreWindow {

void show(QWidget* parent, Catalogue& catalogue, const BackupRowTexts& row)
{
    // The archiver that restores safely is not built for this system yet.
    MessageBox::show(parent,
                     QStringLiteral("Restoring is not available on this system yet. The archive of %1 is "
                                    "%2; any ZIP tool can extract it.")
                         .arg(row.name, QDir::toNativeSeparators(ItemArchive::of(catalogue, row).path)),
                     MessageBox::Buttons::Ok, MessageBox::Icon::Information, QStringLiteral("Restore"));
}

} // namespace RestoreWindow
