#!/usr/bin/env bash
# Builds Xelo as vcpkg and Conan users do: Crypto++ found as a CMake package (here one made over
# Debian's library), no pkg-config, no tests. Fails when the build needs pkg-config or builds a test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/cryptopp"
cat >"$work/cryptopp/cryptopp-config.cmake" <<'EOF'
if(NOT TARGET cryptopp::cryptopp)
    find_path(CRYPTOPP_INCLUDE_DIR cryptopp/cryptlib.h REQUIRED)
    find_library(CRYPTOPP_LIBRARY NAMES cryptopp REQUIRED)
    add_library(cryptopp::cryptopp UNKNOWN IMPORTED)
    set_target_properties(cryptopp::cryptopp PROPERTIES
        IMPORTED_LOCATION "${CRYPTOPP_LIBRARY}"
        INTERFACE_INCLUDE_DIRECTORIES "${CRYPTOPP_INCLUDE_DIR}")
endif()
EOF

build=$work/build
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DXELO_WERROR=ON \
    -Dcryptopp_DIR="$work/cryptopp" -DBUILD_TESTING=OFF -DPKG_CONFIG_EXECUTABLE=/nonexistent >"$work/configure.log"
if ! grep -q "Crypto++: CMake package in $work/cryptopp" "$work/configure.log"; then
    cat "$work/configure.log" >&2
    echo "Crypto++ was not taken from the CMake package" >&2
    exit 1
fi
cmake --build "$build" -j "$(nproc)"

[ -x "$build/app/xelo" ] || { echo "xelo was not built" >&2; exit 1; }
built=$(find "$build" -type f \( -name 'tst_*' -o -name '*testsupport*' -o -name '*bench*' \) \
    -not -path '*/CMakeFiles/*' -not -name '*.cmake')
tests=$(cd "$build" && ctest -N | sed -n 's/^Total Tests: //p')
if [ -n "$built" ] || [ "$tests" != 0 ]; then
    echo "BUILD_TESTING=OFF still built tests ($tests registered):" >&2
    echo "$built" >&2
    exit 1
fi
echo "Built with Crypto++ as a CMake package, without pkg-config and without tests"
