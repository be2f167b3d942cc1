// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

/// The archiver program: reads the command line, picks how to show progress (text on a terminal, a
/// window when there is a display, plain lines otherwise), runs the archiver and gives the exit status.
class ZipTool
{
public:
    enum class Presentation
    {
        Terminal,
        Window,
        PlainText
    };

    static int main(int argc, char** argv);

    /// How progress is shown, from the environment and the --text option.
    static Presentation choosePresentation(bool textForced);
};
