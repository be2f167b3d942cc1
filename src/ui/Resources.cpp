// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Resources.h"

#include <QtGlobal>

static void initVostralResources()
{
    Q_INIT_RESOURCE(resources);
}

void initResources()
{
    // A function-local static runs the registration exactly once, however often initResources() is
    // called.
    static const bool done = (initVostralResources(), true);
    Q_UNUSED(done);
}
