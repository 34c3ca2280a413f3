#!/usr/bin/env bash
# Prints the first clang++ on this machine that can link a libFuzzer target with ASan and
# UBSan; exits 1 when there is none.
set -uo pipefail

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cat >"$dir/probe.cpp" <<'EOF'
#include <cstddef>
#include <cstdint>
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }
EOF

candidates=(clang++)
for v in 22 21 20 19 18 17 16 15 14; do candidates+=("clang++-$v"); done
for cxx in "${candidates[@]}"; do
    command -v "$cxx" >/dev/null 2>&1 || continue
    if "$cxx" -std=c++20 -fsanitize=fuzzer,address,undefined "$dir/probe.cpp" -o "$dir/probe" >/dev/null 2>&1; then
        command -v "$cxx"
        exit 0
    fi
done
exit 1
