#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package of Vostral: a release build of its own in build-package/, packed by CPack,
# with the dependencies that dpkg-shlibdeps finds in the linked libraries. The package lands in the
# repository's folder as vostral_VERSION-1_ARCH.deb, built with Debian's hardening flags; install it with `apt install ./vostral_*.deb`.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
dir="$root/build-package"
# Debian's hardening flags (stack protector, fortified functions, read-only relocations, immediate binding),
# as dpkg-buildflags gives them for this machine.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
export CFLAGS="$(dpkg-buildflags --get CFLAGS)" CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS)"
export CPPFLAGS="$(dpkg-buildflags --get CPPFLAGS)" LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
export CXXFLAGS="$CXXFLAGS $CPPFLAGS" CFLAGS="$CFLAGS $CPPFLAGS"
cmake -S "$root" -B "$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DVOSTRAL_BUILD_TESTS=OFF -DVOSTRAL_BUILD_BENCH=OFF
cmake --build "$dir" --parallel "$(nproc)"
rm -rf "$dir/package"
(cd "$dir" && cpack -G DEB -B "$dir/package")
cp "$dir"/package/vostral_*.deb "$root/"
ls -1 "$root"/vostral_*.deb
