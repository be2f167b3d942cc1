#pragma once

/// Registers the program's compiled-in resources (pictures and the like). Call it once before the first
/// window is made; further calls do nothing.
void initResources();
