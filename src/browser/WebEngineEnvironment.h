// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

/// Prepares the process for the web page display. Call it once before the QApplication is created: the
/// settings it makes are read when the application object and the page engine start.
void prepareWebEngineEnvironment();

/// Whether the program runs with the rights of the system's administrator account (root).
bool runsAsRoot();

/// What the web engine lacks to show pages on this system, as a message that says what to install; empty
/// when nothing is missing. The engine would otherwise end the whole program at its first page.
QString missingWebEngineParts();

/// The same check over given places: the engine's helper program is looked for at each of processCandidates,
/// its resource file in each of resourceFolders.
QString missingWebEngineParts(const QStringList& processCandidates, const QStringList& resourceFolders);

/// The file name of the web engine's helper program on this system.
QString webEngineProcessFileName();
