#pragma once

/// The program's entry procedure: resolves and opens the catalogue, runs the one-time legacy import,
/// shows the splash window while the main window loads, then runs the main window until it closes.
int Main(int argc, char* argv[]);
