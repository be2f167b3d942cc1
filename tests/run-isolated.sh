#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs one test in a fresh temporary home: HOME and the XDG folders point into it, and it is removed
# afterwards. The test starts in that home, so a relative path never lands in the source tree.
set -u
home=$(mktemp -d "${TMPDIR:-/tmp}/vostral-test.XXXXXX")
trap 'chmod -R u+w "$home" 2>/dev/null; rm -rf "$home"' EXIT
mkdir -p "$home/config" "$home/data" "$home/cache" "$home/runtime"
chmod 700 "$home/runtime"
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
       XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/runtime"
export QT_QPA_PLATFORM="${VOSTRAL_TEST_PLATFORM:-offscreen}"
# No test reaches the machine's own login manager (a sleep hold): the tests that need one start their own.
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$home/runtime/no-system-bus"
cd "$home" || exit 1
"$@"
