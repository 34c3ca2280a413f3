#!/usr/bin/env bash
# kvterm's program body (tests_win.exe, WineLink.*) on Wine's COM1 against kvradio on a
# pseudo-terminal, both ends checked: the terminal's side by the test, the radio's by its log.
#   wine_link_test.sh TESTS_WIN_EXE KVRADIO WINE_RUN [SCREENSHOT_DIR]
# WINE_RUN is the wrapper scripts/windows.sh writes; `WINE_RUN --com1-link` names the link in
# its Wine prefix that the prefix's COM1 leads to. With a display the program runs on Qt's
# windows platform (a real Wine window), without one offscreen.
set -euo pipefail
exe=$1 kvradio=$2 wine_run=$3 shots=${4:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/kvterm-wine-link-XXXXXX")
radio_pid=""
test_pid=""
cleanup() {
    exec 3>&- 2>/dev/null || true
    [ -n "$test_pid" ] && kill "$test_pid" 2>/dev/null || true
    [ -n "$radio_pid" ] && kill "$radio_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "wine link: $*" >&2; [ -f "$work/kvradio.log" ] && tail -n 30 "$work/kvradio.log" >&2; exit 1; }

mkfifo "$work/radio.in"
"$kvradio" --dir "$work" --port 1 --log "$work/kvradio.log" <"$work/radio.in" &
radio_pid=$!
exec 3>"$work/radio.in" # held open so the radio keeps reading commands
for _ in $(seq 100); do [ -L "$work/COM1" ] && break; sleep 0.1; done
[ -L "$work/COM1" ] || fail "kvradio made no COM1"
# Through the radio's own link, so COM1 finds the pty anew when the radio comes back.
ln -sfn "$work/COM1" "$("$wine_run" --com1-link)"

platform=(-platform offscreen)
[ -n "${DISPLAY:-}" ] && platform=(-platform windows)
shot_arg=()
[ -n "$shots" ] && shot_arg=("--kv-shots=Z:$shots") # the host's / is drive Z:
(cd "$work" && exec "$wine_run" "$exe" "${platform[@]}" --gtest_filter='WineLink.*' --gtest_color=no "${shot_arg[@]}") &
test_pid=$!

# Unplug the radio for 2 s once the terminal has had its acknowledgement.
unplugged=0
while kill -0 "$test_pid" 2>/dev/null; do
    if [ $unplugged -eq 0 ] && grep -qs acknowledged "$work/wine-link.step"; then
        echo "unplug 2000" >&3
        unplugged=1
    fi
    sleep 0.1
done
rc=0
wait "$test_pid" || rc=$?
test_pid=""
[ $rc -eq 0 ] || fail "the terminal's side failed ($rc)"
[ $unplugged -eq 1 ] || fail "the terminal never reported the acknowledgement"

# The radio's side: the interrogation answered, the SDM to unit 25 taken and acknowledged.
grep -q " msg-in 02 B0 01" "$work/kvradio.log" || grep -q " msg-in B0 01" "$work/kvradio.log" ||
    fail "the radio never got Initialise's interrogation"
grep -q " msg-in 81 05 0C 23 00 B7 31 20 20 20 20 48 45 4C 4C 4F" "$work/kvradio.log" ||
    fail "the radio never got the SDM to unit 25"
grep -q " msg-out C0 05 0C 23 00 00" "$work/kvradio.log" || fail "the radio sent no Ack Positive"
links=$(grep -c " tx LA" "$work/kvradio.log" || true)
echo "wine link: Start, Initialise, SDM acknowledged, radio unplugged and back; radio log $(wc -l <"$work/kvradio.log") lines, $links LAs"
