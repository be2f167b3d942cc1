// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

class Catalogue;
class frmMain;

/// Exit status of a start that could not open the display.
constexpr int MissingDisplayStatus = 1;

/// The program's entry procedure: answers --help and --version without a display; otherwise enters the
/// data folder, sets up the application and runs the start-up sequence, then the main window until it
/// closes.
int Main(int argc, char* argv[]);

/// The start-up sequence up to the shown main window: resolves and opens the catalogue, runs the one-time
/// legacy import, shows the splash window while the main window loads, and shows the main window. A
/// catalogue or an old item file that cannot be used is reported, and the user chooses how to go on;
/// returns no window when the user chose to quit. Other errors are raised as VostralError.
std::unique_ptr<frmMain> StartApplication(Catalogue& catalogue);

/// Brings the window the user works in to the front, as a later start of the program asks: the main
/// window, out of its minimized state, and the dialog open over it.
void bringApplicationToFront();

/// Sets the application's title and version as the program reads them everywhere.
void setApplicationIdentity();
