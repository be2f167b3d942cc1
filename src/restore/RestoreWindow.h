// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class Catalogue;
class QWidget;
struct BackupRowTexts;

/// Opens the Restore window for an item: its archive listed as a tree, compared with the disk, and
/// files, folders or everything restored from it.
namespace RestoreWindow {

void show(QWidget* parent, Catalogue& catalogue, const BackupRowTexts& row);

} // namespace RestoreWindow
