// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

/// Backs up several items one after the other in a process of its own: this program in its command-line
/// mode, started detached, so that the runs go on when the window closes. Each run is recorded in the
/// journal as any other, so an open window shows it live.
namespace BackupBatch {

/// The program started: this program unless set otherwise (tests set the built program).
QString program();
void setProgram(const QString& path);

/// The arguments of a batch over the catalogue file: every item when the group is empty, otherwise the
/// items of the group. The group is one argument with its option, so that a group beginning with "-" is
/// never read as an option.
QStringList arguments(const QString& cataloguePath, const QString& group);

/// Starts the batch and returns its process ID; raises a VostralError numbered ErrorNumber::ProcessStart
/// naming the program and the reason when it cannot be started.
qint64 launch(const QString& cataloguePath, const QString& group);

} // namespace BackupBatch
