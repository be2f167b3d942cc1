// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

/// Registers the pictures compiled into the GUI library; call once before the first window.
void initResources();
