// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Main.h"

int main(int argc, char* argv[])
{
    // Main's return value becomes the process's exit status.
    return Main(argc, argv);
}
