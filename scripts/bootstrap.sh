#!/usr/bin/env bash
# Makes sure the build, the tests and the demo find what they need. First it looks for the
# things themselves (a C++20 compiler, CMake that finds Qt 6 and GoogleTest, the X and image
# tools, the fonts); only when something is missing does it install, and only through apt.
# Elsewhere it says what is missing and stops.
#
#   scripts/bootstrap.sh --windows          what the Windows build needs (scripts/windows.sh):
#                                           mingw-w64 with POSIX threads, Wine, NSIS, zip
#   scripts/bootstrap.sh --windows --check  exits 0 when those are here or apt can install them
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--windows" ]; then
    windows_packages=(g++-mingw-w64-x86-64-posix wine wine64 nsis zip ninja-build dpkg-dev
        libgtest-dev qt6-base-dev xvfb xauth xdotool fonts-dejavu-core fonts-urw-base35)
    windows_ready() {
        for tool in x86_64-w64-mingw32-g++-posix wine wineserver makensis zip ninja dpkg-source xvfb-run xdotool; do
            command -v "$tool" >/dev/null 2>&1 || return 1
        done
        [ -x /usr/lib/wine/wine64 ] && [ -f /usr/src/googletest/CMakeLists.txt ] &&
            [ -d "/usr/lib/$(gcc -print-multiarch 2>/dev/null)/cmake/Qt6HostInfo" ]
    }
    windows_ready && exit 0
    if [ "${2:-}" = "--check" ]; then
        command -v apt-get >/dev/null 2>&1 || exit 1
        # Each package must have a candidate to install.
        for p in "${windows_packages[@]}"; do
            candidate=$(apt-cache policy "$p" 2>/dev/null | sed -n 's/^ *Candidate: //p')
            if [ -z "$candidate" ] || [ "$candidate" = "(none)" ]; then
                [ "$(id -u)" -eq 0 ] && [ -z "${kv_updated:-}" ] && { apt-get update -qq >/dev/null 2>&1 || true; kv_updated=1; }
                candidate=$(apt-cache policy "$p" 2>/dev/null | sed -n 's/^ *Candidate: //p')
                { [ -n "$candidate" ] && [ "$candidate" != "(none)" ]; } || exit 1
            fi
        done
        exit 0
    fi
    if ! command -v apt-get >/dev/null 2>&1; then
        echo "bootstrap: the Windows build needs mingw-w64 (POSIX threads), Wine, NSIS and zip; this machine has no apt" >&2
        exit 1
    fi
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    echo "bootstrap: installing ${windows_packages[*]}"
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq "${windows_packages[@]}" >/dev/null
    windows_ready || { echo "bootstrap: the Windows tools are still missing after installing them" >&2; exit 1; }
    exit 0
fi

# What apt installs on Debian and its derivatives when something is missing.
debian_packages=(
    cmake g++ make pkg-config
    qt6-base-dev qt6-serialport-dev libgl-dev libedit-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-dev
    xvfb xauth x11-utils xdotool imagemagick fonts-urw-base35 fonts-dejavu-core
    tshark dpkg-dev appstream desktop-file-utils libxml2-utils help2man lintian man-db file
)

probe_dir=$(mktemp -d)
trap 'rm -rf "$probe_dir"' EXIT

missing=()      # the build, the tests or the demo cannot run without these
optional=()     # without these a stage is skipped: the package test, the fuzz runs
need() { missing+=("$1"); }
want() { optional+=("$1"); }
have() { command -v "$1" >/dev/null 2>&1; }

# CMake new enough for the project, and a configure that finds Qt 6, GoogleTest and GoogleMock
# with a C++20 compiler.
cmake_ok=0
if have cmake; then
    cat >"$probe_dir/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.22)
project(probe LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
include(CheckCXXSourceCompiles)
check_cxx_source_compiles("#include <span>\n#include <concepts>\nint main() { return std::span<int>{}.size(); }" HAVE_CXX20)
if(NOT HAVE_CXX20)
    message(FATAL_ERROR "no C++20 compiler")
endif()
find_package(Qt6 REQUIRED COMPONENTS Widgets SerialPort Test)
find_package(GTest REQUIRED)
if(NOT TARGET GTest::gmock)
    message(FATAL_ERROR "no GoogleMock")
endif()
EOF
    if cmake -S "$probe_dir" -B "$probe_dir/build" >"$probe_dir/cmake.log" 2>&1; then
        cmake_ok=1
    fi
fi
[ "$cmake_ok" -eq 1 ] || need "CMake 3.22 or later with a C++20 compiler, Qt 6 (Widgets, SerialPort, Test) and GoogleTest/GoogleMock"

# kvcli's line editing.
{ have pkg-config && pkg-config --exists libedit; } || need "libedit (pkg-config libedit)"
# kvcli's JUnit report is checked with xmllint.
have xmllint || need "xmllint"

# The headless demo, the X tests and the screenshots.
for tool in xvfb-run xauth xdpyinfo xdotool; do have "$tool" || need "$tool"; done
# (pipes into grep -q would trip pipefail when grep stops reading early)
{ have convert && [[ "$(convert -version 2>/dev/null)" == *ImageMagick* ]]; } || need "ImageMagick (convert)"
# The windows are laid out for Nimbus Sans; DejaVu is the fallback.
if have fc-list; then
    families=$(fc-list : family)
    [[ "$families" == *"Nimbus Sans"* ]] || need "the Nimbus Sans font (URW base35 fonts)"
    [[ "$families" == *"DejaVu Sans"* ]] || need "the DejaVu Sans font"
else
    need "fontconfig (fc-list) with the Nimbus Sans and DejaVu Sans fonts"
fi
# The dissector tests.
have tshark || need "tshark"
# The package test (help2man writes manual pages from the programs' --help, man formats them,
# cpack's shlibdeps step tells the binaries by file, lintian checks the package against Debian
# policy), and the fuzz stage: any clang whose libFuzzer runtime links.
for tool in dpkg-deb dpkg-shlibdeps appstreamcli desktop-file-validate help2man man file lintian; do
    have "$tool" || want "$tool"
done
scripts/fuzz-clang.sh >/dev/null 2>&1 || want "clang with its libFuzzer runtime"

[ ${#missing[@]} -eq 0 ] && [ ${#optional[@]} -eq 0 ] && exit 0

cmake_said() {
    [ "$cmake_ok" -eq 1 ] || [ ! -f "$probe_dir/cmake.log" ] && return 0
    echo "CMake said:" >&2
    tail -n 15 "$probe_dir/cmake.log" >&2
}
if ! have apt-get || ! have dpkg-query; then
    if [ ${#optional[@]} -gt 0 ]; then
        echo "bootstrap: this machine has no apt; these stages will be skipped unless you install:" >&2
        printf '  - %s\n' "${optional[@]}" >&2
    fi
    [ ${#missing[@]} -eq 0 ] && exit 0
    echo "bootstrap: this machine has no apt; please install:" >&2
    printf '  - %s\n' "${missing[@]}" >&2
    cmake_said
    exit 1
fi
missing+=("${optional[@]}")

packages=()
for p in "${debian_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || packages+=("$p")
done
if [ ${#packages[@]} -eq 0 ]; then
    echo "bootstrap: every package is installed, yet these are not found:" >&2
    printf '  - %s\n' "${missing[@]}" >&2
    cmake_said
    exit 1
fi

echo "bootstrap: missing ${missing[*]}"
echo "bootstrap: installing ${packages[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq "${packages[@]}"
