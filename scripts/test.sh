#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build (core, windows
# offscreen, end-to-end against the emulated radio), the same under ASan/UBSan, short
# fuzz runs with a fixed seed, and the Windows build under Wine (scripts/windows.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/bootstrap.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

echo "== build (release, with the application)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure -j"$jobs" --timeout 300)

echo "== everything again under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$jobs"
(cd build-asan && ctest --output-on-failure -j"$jobs" --timeout 300)

echo "== fuzz targets (short runs, fixed seed)"
if ! fuzz_cxx=$(scripts/fuzz-clang.sh); then
    echo "== fuzz stage skipped: no clang with a libFuzzer runtime on this machine"
else
    CXX=$fuzz_cxx cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_FUZZ=ON \
        -DKV_BUILD_APP=OFF -DKV_BUILD_TESTS=OFF >/dev/null
    cmake --build build-fuzz -j"$jobs"
    (cd build-fuzz && ctest --output-on-failure -j"$jobs" --timeout 300 -L fuzz)
fi

# Builds Qt for Windows once (kept in the cache folder), then kvterm.exe and its tests, and
# the zip and the installer.
echo "== Windows: kvterm.exe under Wine (core, windows, COM1 to the emulated radio, the installer)"
if ! scripts/windows.sh --can-build; then
    echo "== Windows stage skipped: mingw-w64 or Wine cannot be installed on this machine"
else
    scripts/windows.sh --test --package
fi
