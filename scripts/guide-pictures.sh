#!/usr/bin/env bash
# Makes the user guide's pictures (docs/*.png) anew from the program itself, so they show
# what this tree builds: kvterm's windows against the emulated radio on a virtual X display
# (tests/e2e/guide_pictures.cpp), and kvdecode and tshark reading the session recorded there.
# Run it after a change that shows in a window, and commit the pictures with the change.
# Usage: scripts/guide-pictures.sh [OUT_DIR]   (default docs)
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-docs}")
mkdir -p "$out"

scripts/bootstrap.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target kvterm_guide_pictures kvradio kvdecode
tree=$PWD

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# A home folder of the pictures' own: the windows show ~/radio, no path of this machine.
export HOME="$tmp/home"
work="$HOME/radio"
mkdir -p "$work"
export LC_ALL=C.UTF-8 TZ=UTC

echo "== kvterm's windows"
xvfb-run -a -s "-screen 0 1024x768x24" env QT_QPA_PLATFORM=xcb \
    "$tree/build/tests/kvterm_guide_pictures" "$out" "$work"

# A terminal's text as a picture: light on dark, in the monospace face of the windows' fallback.
shot() {
    local text=$1 png=$2 face=(-font DejaVu-Sans-Mono -pointsize 13)
    local cell cols rows
    # One character cell of the face, from ten of them (label: leaves no margin); the canvas
    # is then trimmed to the text.
    cell=$(convert "${face[@]}" label:MMMMMMMMMM -format '%w %h' info:)
    cols=$(awk '{ n = length($0); if (n > m) m = n } END { print m + 0 }' "$text")
    rows=$(wc -l <"$text")
    read -r w h <<<"$cell"
    # -annotate reads % and \ as escapes; the picture shows them as they are.
    convert -size "$(( (cols * w + 9) / 10 + 28 ))x$(( rows * h + 28 ))" xc:'#1e1e1e' "${face[@]}" \
        -fill '#e8e8e8' -gravity NorthWest -annotate +14+14 "$(sed 's/\\/\\\\/g; s/%/%%/g' "$text")" \
        -trim +repage -bordercolor '#1e1e1e' -border 14 "$png"
    echo "  wrote $(basename "$png")"
}

echo "== kvdecode"
cd "$work"
{
    echo '$ kvdecode session.pcapng'
    "$tree/build/tools/kvdecode/kvdecode" session.pcapng
} >"$tmp/kvdecode.txt"
shot "$tmp/kvdecode.txt" "$out/kvdecode-output.png"

echo "== tshark with the dissector"
if command -v tshark >/dev/null 2>&1; then
    lua="$tree/tools/wireshark/kvterm.lua"
    ts() { tshark -X lua_script:"$lua" -r session.pcapng "$@" 2>/dev/null; }
    status=$(ts -Y 'kvmap27.msg.name contains "Receive Status"' -T fields -e frame.number | head -n 1)
    {
        echo '$ tshark -X lua_script:/usr/share/kvterm/wireshark/kvterm.lua -r session.pcapng \'
        echo '      -T fields -e frame.number -e frame.time_relative -e frame.packet_flags_direction -e _ws.col.Info'
        ts -T fields -e frame.number -e frame.time_relative -e frame.packet_flags_direction -e _ws.col.Info \
            | awk -F'\t' '{ d = $3 + 0 == 1 || $3 == "0x00000001" ? "in" : $3 + 0 == 2 || $3 == "0x00000002" ? "out" : "-"
                           printf "%4s  %.6f  %-4s %s\n", $1, $2, d, $4 }' \
            | head -n 22
        echo
        echo "\$ tshark -X lua_script:.../kvterm.lua -r session.pcapng -O kvmap27 -Y frame.number==$status"
        ts -O kvmap27 -Y "frame.number==$status" | sed -n '1p;/^kvterm MAP27/,$p'
    } >"$tmp/tshark.txt"
    shot "$tmp/tshark.txt" "$out/wireshark-tshark.png"
else
    echo "  no tshark here: wireshark-tshark.png left as it was"
fi
