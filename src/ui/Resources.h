#pragma once

/// Registers the program's compiled-in resources (icons). The resources live in a static library, so they
/// must be registered once before the first use; further calls do nothing.
void initResources();
