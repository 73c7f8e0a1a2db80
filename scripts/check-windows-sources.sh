#!/usr/bin/env bash
# Compiles the sources only a Windows build compiles (and the Windows branches of the others) with the
# mingw-w64 cross compiler, syntax only, so that no Windows code goes unchecked on the machines we build on.
#   check-windows-sources.sh QT_HEADERS_DIR SOURCE...
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
qt=${1:?Qt headers folder}
shift
cxx=${MINGW_CXX:-x86_64-w64-mingw32-g++}
command -v "$cxx" >/dev/null ||
    { echo "$cxx not found: install g++-mingw-w64-x86-64 (scripts/deps.sh)" >&2; exit 1; }
for source in "$@"; do
    echo "$source"
    # The Qt headers of this machine serve: the declarations the sources use are the same on Windows.
    "$cxx" -std=c++17 -fsyntax-only -Wall -Wextra -Wshadow -Werror -DUNICODE -D_UNICODE \
        -isystem "$qt" -isystem "$qt/QtCore" -I"$root/core" "$root/$source"
done
