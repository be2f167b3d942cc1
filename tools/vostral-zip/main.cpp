// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ZipTool.h"

int main(int argc, char** argv)
{
    // The tool's return value becomes the process exit status.
    return ZipTool::main(argc, argv);
}
