#!/usr/bin/env bash
# Builds the Debian package from a finished build tree, checks its name, contents and
# Depends, extracts it and starts the extracted kvterm through its desktop launcher on a
# virtual X display until its main window shows.
# Usage: package_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
tmp=$(mktemp -d)
pid=""
radio=""
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    [ -n "$radio" ] && kill "$radio" 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$tmp/out" >"$tmp/cpack.log" 2>&1 || { cat "$tmp/cpack.log"; fail "cpack"; }
deb="$tmp/out/kvterm_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { ls "$tmp/out"; fail "no $(basename "$deb")"; }

contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for f in ./usr/bin/kvterm ./usr/bin/kvradio ./usr/bin/kvdecode ./usr/bin/kvcli ./usr/bin/kvterm-desktop \
         ./usr/share/applications/kvterm.desktop \
         ./usr/share/icons/hicolor/scalable/apps/kvterm.svg ./usr/share/icons/hicolor/64x64/apps/kvterm.png \
         ./usr/share/metainfo/org.kvterm.kvterm.metainfo.xml ./usr/share/kvterm/wireshark/kvterm.lua \
         ./usr/share/doc/kvterm/USER-GUIDE.md ./usr/share/doc/kvterm/kvterm-trunk.png \
         ./usr/share/doc/kvterm/examples/trunk-radio-test.kvcli ./usr/share/doc/kvterm/examples/pmr-radio-test.kvcli \
         ./usr/share/doc/kvterm/copyright ./usr/share/doc/kvterm/changelog.gz; do
    grep -qxF "$f" <<<"$contents" || fail "package lacks $f"
done
# Every screenshot the guide shows travels with it.
for img in $(grep -o '([^()]*\.png)' "$(dirname "$0")/../../docs/USER-GUIDE.md" | tr -d '()' | sort -u); do
    grep -qxF "./usr/share/doc/kvterm/$(basename "$img")" <<<"$contents" || fail "package lacks the guide's $img"
done
# A manual page for every program the package puts on the PATH.
for program in $(grep -E '^\./usr/bin/[^/]+$' <<<"$contents"); do
    grep -qxF "./usr/share/man/man1/$(basename "$program").1.gz" <<<"$contents" \
        || fail "package lacks the manual page of $(basename "$program")"
done
# Nothing of the build or the tests.
if grep -E 'tests_|\.a$|/include/' <<<"$contents"; then fail "package carries build files"; fi

depends=$(dpkg-deb -f "$deb" Depends)
names=$(sed 's/ *([^)]*)//g; s/, */\n/g' <<<"$depends")
# kvcli's line editing comes from libedit, found by shlibdeps.
for d in libc6 libstdc++6 libqt6core6 libqt6widgets6 libqt6serialport6 libedit2 fonts-urw-base35 fonts-dejavu-core; do
    grep -qxF "$d" <<<"$names" || fail "Depends lacks $d: $depends"
done

root="$tmp/root"
dpkg-deb -x "$deb" "$root"
# Debian's copyright file in its machine-readable form, a changelog for this very version, and
# manual pages that man can format without complaint.
# (grep -q in a pipe would end it early, and pipefail would count the writer's SIGPIPE.)
head -n 1 "$root/usr/share/doc/kvterm/copyright" \
    | grep -x 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' >/dev/null \
    || fail "copyright file is not in the machine-readable format"
zcat "$root/usr/share/doc/kvterm/changelog.gz" | sed -n 1p | grep "^kvterm ($version) " >/dev/null \
    || fail "changelog does not begin with version $version"
for page in "$root"/usr/share/man/man1/*.1.gz; do
    # A page that only points at another (.so) is read from the man1 folder.
    warnings=$(cd "$root/usr/share/man" && LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
        man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null) || fail "man cannot format $(basename "$page")"
    [ -z "$warnings" ] || fail "man warns about $(basename "$page"): $warnings"
done
# lintian, where it is installed (bootstrap installs it): no error; its warnings are shown.
if command -v lintian >/dev/null 2>&1; then
    lintian --no-tag-display-limit "$deb" >"$tmp/lintian.log" 2>&1 || true
    if grep -q '^E: ' "$tmp/lintian.log"; then cat "$tmp/lintian.log"; fail "lintian reports errors"; fi
    grep '^W: ' "$tmp/lintian.log" >&2 || true
else
    echo "package test: no lintian here, its checks skipped" >&2
fi
appstreamcli validate --no-net "$root/usr/share/metainfo/org.kvterm.kvterm.metainfo.xml" >"$tmp/as.log" 2>&1 \
    || { cat "$tmp/as.log"; fail "AppStream metadata"; }
desktop-file-validate "$root/usr/share/applications/kvterm.desktop" || fail "desktop entry"
grep -qx 'Exec=kvterm-desktop' "$root/usr/share/applications/kvterm.desktop" || fail "desktop entry does not use the launcher"

# The extracted kvcli runs its shipped Trunk example against the extracted kvradio.
mkdir "$tmp/bench"
"$root/usr/bin/kvcli" --help | grep '^Usage: kvcli ' >/dev/null || fail "kvcli --help"
"$root/usr/bin/kvradio" --dir "$tmp/bench" --no-stdin --log "$tmp/bench/kvradio.log" &
radio=$!
# Its COM link, or its end; the 30 s are only a safety net, as in the other end-to-end tests.
for _ in $(seq 300); do
    [ -L "$tmp/bench/COM1" ] && break
    kill -0 "$radio" 2>/dev/null || break
    sleep 0.1
done
[ -L "$tmp/bench/COM1" ] || { cat "$tmp/bench/kvradio.log" 2>/dev/null; fail "kvradio made no COM1 link"; }
status=0
(cd "$tmp/bench" && timeout 120 "$root/usr/bin/kvcli" --grid --script "$root/usr/share/doc/kvterm/examples/trunk-radio-test.kvcli" \
    --junit report.xml >kvcli.out 2>&1) || status=$?
kill "$radio" 2>/dev/null || true
wait "$radio" 2>/dev/null || true
radio=""
[ "$status" -eq 0 ] || { cat "$tmp/bench/kvcli.out"; fail "the shipped example did not pass against kvradio (status $status)"; }
grep -q 'failures="0"' "$tmp/bench/report.xml" || fail "the example's report"

# A desktop launch: the per-user data folder is created and becomes the working directory.
mkdir -p "$tmp/home" "$tmp/run"
chmod 700 "$tmp/run"
export HOME="$tmp/home" XDG_DATA_HOME="$tmp/data" XDG_RUNTIME_DIR="$tmp/run"
cat >"$tmp/launch.sh" <<'INNER'
#!/usr/bin/env bash
set -u
QT_QPA_PLATFORM=xcb "$1/usr/bin/kvterm-desktop" >"$2/kvterm.log" 2>&1 &
pid=$!
echo "$pid" >"$2/pid"
if ! timeout 60 xdotool search --sync --name '^KV4600  MAP27  Data Tool' >/dev/null; then
    echo "no main window; kvterm said:" >&2; cat "$2/kvterm.log" >&2
    exit 1
fi
readlink "/proc/$pid/cwd" >"$2/cwd"
kill "$pid"
wait "$pid" 2>/dev/null
exit 0
INNER
chmod +x "$tmp/launch.sh"
xvfb-run -a -s "-screen 0 1024x768x24" "$tmp/launch.sh" "$root" "$tmp" || fail "extracted kvterm did not reach its main window"
[ -d "$tmp/data/kvterm" ] || fail "the launcher did not create \$XDG_DATA_HOME/kvterm"
[ "$(cat "$tmp/cwd")" = "$(readlink -f "$tmp/data/kvterm")" ] || fail "kvterm ran in $(cat "$tmp/cwd")"
echo "package $(basename "$deb") passed: $depends"
