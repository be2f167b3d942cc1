#pragma once

/// Prepares the process for the web page display. Call it once before the QApplication is created: the
/// settings it makes are read when the application object and the page engine start.
void prepareWebEngineEnvironment();

/// Whether the program runs with the rights of the system's administrator account (root).
bool runsAsRoot();
