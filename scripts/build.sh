#!/usr/bin/env bash
# Configures and builds the project into build/ (Release), or into the folder given; further
# arguments go to cmake. Tests are built unless -DCROSSWALK_BUILD_TESTS=OFF is given, and the
# setting is passed every time so that a folder configured one way is not reused the other way.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
shift || true
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCROSSWALK_BUILD_TESTS=ON "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
