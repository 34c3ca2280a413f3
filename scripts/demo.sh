#!/usr/bin/env bash
# Runs kvterm against the emulated radio kvradio in a fresh working directory.
#
#   scripts/demo.sh [--pmr] [--headless]
#
# With a display: kvradio (MAP27 trunked radio, or with --pmr the SUP conventional radio)
# is started in the directory as COM1 and kvterm is started there; press Start, then
# Initialise: both lamps come on and SEND reaches the emulated fleet. Radio commands can be
# written to the directory's radio.in (see kvradio --help); its frame log is kvradio.log.
#
# Without a display (or with --headless): the same program body runs under a virtual display
# (Xvfb, else Qt's offscreen platform), driven in-process by the demo driver kvterm_demo on
# the end-to-end session support: Start, Initialise, a SEND with its acknowledgement and
# (Trunk) an NPD call. Screenshots, the serial monitor trace and the radio's frame log are
# left in the directory; the script prints where and a short summary, and exits 0 only if
# all of it happened.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

pmr=0
headless=0
for arg in "$@"; do
    case "$arg" in
        --pmr) pmr=1 ;;
        --headless) headless=1 ;;
        -h|--help) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "demo: unknown option $arg (try --help)" >&2; exit 2 ;;
    esac
done
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then headless=1; fi

scripts/bootstrap.sh

echo "== building kvterm, kvradio and the demo driver"
buildlog=$(mktemp)
if ! { cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
       cmake --build build -j"$(nproc)" --target kvterm kvradio kvterm_demo; } >"$buildlog" 2>&1; then
    cat "$buildlog" >&2
    echo "demo: the build failed" >&2
    exit 1
fi
rm -f "$buildlog"
kvterm=$repo/build/src/kvterm
kvradio=$repo/build/tools/kvradio/kvradio
driver=$repo/build/tests/kvterm_demo

work=$(mktemp -d "${TMPDIR:-/tmp}/kvterm-demo.XXXXXX")
echo "== working directory: $work"

# A 752-byte settings file: COM1, the mode, debug on (receive lists show hex, monitor menu),
# the protocol. Integers are 32-bit little-endian at their record offsets.
put_int() { printf "$(printf '\\x%02x\\x00\\x00\\x00' "$2")" | dd of="$work/SU47316.dat" bs=1 seek="$1" conv=notrunc status=none; }
head -c 752 /dev/zero >"$work/SU47316.dat"
put_int 4 "$pmr"     # ModeSetting: 0 Trunk, 1 PMR
put_int 8 1          # DebugSetting
put_int 688 "$pmr"   # ProtocolSetting: 0 MAP27, 1 SUP

if [ "$headless" -eq 1 ]; then
    driver_args=("$work")
    [ "$pmr" -eq 1 ] && driver_args+=(--pmr)
    echo "== no display: driving kvterm in-process (kvterm_demo ${driver_args[*]})"
    status=0
    if command -v xvfb-run >/dev/null; then
        QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" \
            "$driver" "${driver_args[@]}" >"$work/driver.log" 2>&1 || status=$?
    else
        QT_QPA_PLATFORM=offscreen "$driver" "${driver_args[@]}" >"$work/driver.log" 2>&1 || status=$?
    fi
    echo "== results in $work"
    for f in "$work"/*.png "$work/monitor-trace.txt" "$work/kvradio.log" "$work/driver.log"; do
        [ -e "$f" ] && echo "   $f"
    done
    sed -n '/^kvterm demo summary/,$p' "$work/driver.log"
    if [ "$status" -ne 0 ]; then
        echo "== demo FAILED (driver exit $status); see $work/driver.log" >&2
        grep -E 'FAILED|demo:' "$work/driver.log" >&2 || true
        exit 1
    fi
    echo "== demo passed"
    exit 0
fi

mkfifo "$work/radio.in"
radio_args=(--dir "$work" --log "$work/kvradio.log")
[ "$pmr" -eq 1 ] && radio_args+=(--pmr)
"$kvradio" "${radio_args[@]}" <"$work/radio.in" &
radio_pid=$!
exec 3>"$work/radio.in" # held open so the radio keeps reading commands
trap 'exec 3>&-; kill -TERM "$radio_pid" 2>/dev/null || true; wait "$radio_pid" 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -L "$work/COM1" ] && break; sleep 0.1; done
[ -L "$work/COM1" ] || { echo "demo: kvradio did not come up; see $work/kvradio.log" >&2; exit 1; }

echo "== kvradio runs as $work/COM1 (frame log: $work/kvradio.log)"
if [ "$pmr" -eq 1 ]; then example='data 4660 0 HELLO'; else example='status 43 5'; fi
echo "   radio commands: echo '$example' > $work/radio.in   (kvradio --help lists them)"
echo "== starting kvterm: press Start, then Initialise"
(cd "$work" && "$kvterm") || echo "demo: kvterm ended with status $?"
echo "== kvterm ended; the radio's log is $work/kvradio.log"
