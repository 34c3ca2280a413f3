#!/usr/bin/env bash
# kvterm for Windows, cross-built with mingw-w64 against a minimal Qt built from Debian's own
# qt6-base source, and tested under Wine.
#
#   scripts/windows.sh              builds kvterm.exe, kvdecode.exe and the tests in build-windows/
#   scripts/windows.sh --test       ... and runs the tests under Wine (core, windows, one end to end)
#   scripts/windows.sh --package    ... and makes dist/kvterm-windows.zip and dist/kvterm-setup.exe,
#                                   and installs and uninstalls the latter under Wine
#   scripts/windows.sh --can-build  exits 0 when mingw-w64 and Wine are here or can be installed
#
# Qt is built once into the cache folder and reused while its recipe is unchanged:
# KV_WINDOWS_CACHE, by default ${XDG_CACHE_HOME:-~/.cache}/kvterm-windows. Its source comes from
# Debian with `apt-get source`, through a private apt configuration in that folder whose deb-src
# entries are the machine's own deb entries; the machine's apt sources are never changed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

test_run=0
package=0
for arg in "$@"; do
    case "$arg" in
    --test) test_run=1 ;;
    --package) package=1 ;;
    --can-build) exec scripts/bootstrap.sh --windows --check ;;
    *) echo "usage: scripts/windows.sh [--test] [--package] | --can-build" >&2; exit 2 ;;
    esac
done

scripts/bootstrap.sh --windows

# Wine's desktop belongs to the display its first program found: every Wine program of the
# run, the tests' and the installer's, runs on one X server.
if { [ $test_run -eq 1 ] || [ $package -eq 1 ]; } && [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

jobs=$(nproc)
qt_jobs=$(( jobs < 6 ? jobs : 6 )) # a Qt build is heavy on a shared machine
cache=${KV_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kvterm-windows}
build=$root/build-windows
mkdir -p "$cache"
toolchain=$root/cmake/mingw-w64-x86_64.cmake
say() { echo "windows: $*"; }

# --- Qt ----------------------------------------------------------------------------------------
# The host's Qt provides moc, rcc and uic to the cross build, so the Windows Qt is the same
# Debian source version.
qt_source_version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev)
qt_version=${qt_source_version%%+*}
# Only what kvterm links: Core, Gui, Widgets and Test, the windows and offscreen platforms and
# the Windows styles. Tablet events need src/3rdparty/wintab, which Debian's source leaves out.
# OpenGL stays: turning it off does not compile in the Windows platform plugin of 6.4. Text is
# drawn through GDI, as by default: the DirectWrite font database needs Direct2D.
qt_features=(
    -release -shared -nomake tests -nomake examples
    -no-dbus -no-icu -no-feature-sql -no-feature-network -no-feature-xml -no-feature-printsupport
    -no-feature-concurrent -no-feature-vulkan -no-feature-tabletevent -no-feature-imageformat_jpeg
    -no-feature-direct2d -no-feature-directwrite -no-feature-sessionmanager
    -qt-zlib -qt-libpng -qt-pcre -qt-freetype -qt-harfbuzz -no-libjpeg
)
# The toolchain's settings are part of it, its comments not.
qt_recipe="qt6-base $qt_source_version ${qt_features[*]} $(grep -v '^\s*#' "$toolchain" | sha256sum | cut -c1-16)"
qt_key=$(printf '%s' "$qt_recipe" | sha256sum | cut -c1-12)
qt_prefix=$cache/qt-$qt_version-mingw-$qt_key

# The machine's own deb entries as deb-src, in a private apt folder.
private_apt() {
    local apt=$cache/apt codename
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/cache/archives/partial"
    : >"$apt/sources.list.d/source.sources"
    : >"$apt/sources.list.d/source.list"
    local f
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        # Stanzas of binary packages for this release, as source stanzas.
        awk -v codename="$codename" 'BEGIN { RS = ""; ORS = "\n\n" }
            /(^|\n)Types:[^\n]*deb/ && (codename == "" || index($0, codename)) {
                sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print }' "$f" \
            >>"$apt/sources.list.d/source.sources"
    done
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        sed -n "s/^deb \(.*${codename}.*\)/deb-src \1/p" "$f" >>"$apt/sources.list.d/source.list"
    done
    apt_options=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$apt/sources.list.d"
        -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache" -o "APT::Sandbox::User=root")
}

qt_fetch_source() {
    local src=$cache/src stamp=$cache/src/.kvterm-$qt_source_version
    qt_src=$src/qt6-base-${qt_source_version%-*} # the upstream version, +dfsg included
    if [ -f "$stamp" ] && [ -x "$qt_src/configure" ]; then return; fi
    private_apt
    say "fetching the qt6-base $qt_source_version source"
    rm -rf "$src" && mkdir -p "$src"
    apt-get "${apt_options[@]}" -qq update
    (cd "$src" && apt-get "${apt_options[@]}" -qq source "qt6-base=$qt_source_version" >/dev/null)
    [ -x "$qt_src/configure" ] || { echo "windows: apt-get source left no $qt_src" >&2; exit 1; }
    touch "$stamp"
}

qt_build() {
    if [ -f "$qt_prefix/.kvterm-recipe" ] && [ "$(cat "$qt_prefix/.kvterm-recipe")" = "$qt_recipe" ]; then
        say "Qt $qt_version for Windows is in $qt_prefix"
        return
    fi
    qt_fetch_source
    # A build folder left by an interrupted build of the same recipe goes on where it stopped.
    local qt_build_dir=$cache/qt-build
    if [ ! -f "$qt_build_dir/.kvterm-recipe" ] || [ "$(cat "$qt_build_dir/.kvterm-recipe")" != "$qt_recipe" ]; then
        rm -rf "$qt_build_dir"
    fi
    rm -rf "$qt_prefix" && mkdir -p "$qt_build_dir"
    printf '%s' "$qt_recipe" >"$qt_build_dir/.kvterm-recipe"
    say "building Qt $qt_version for Windows with $qt_jobs jobs (once; it is kept in $qt_prefix)"
    local started=$SECONDS
    (cd "$qt_build_dir" &&
        "$qt_src/configure" -prefix "$qt_prefix" -xplatform win32-g++ -qt-host-path /usr "${qt_features[@]}" \
            -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
            -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(gcc -print-multiarch)/cmake" >configure.log 2>&1) ||
        { tail -n 40 "$qt_build_dir/configure.log" >&2; exit 1; }
    cmake --build "$qt_build_dir" --parallel "$qt_jobs" >"$cache/qt-build.log" 2>&1 ||
        { tail -n 40 "$cache/qt-build.log" >&2; exit 1; }
    cmake --install "$qt_build_dir" >/dev/null
    # The offscreen platform draws text with FreeType from Qt's own fonts folder.
    mkdir -p "$qt_prefix/lib/fonts"
    cp /usr/share/fonts/truetype/dejavu/DejaVuSans*.ttf "$qt_prefix/lib/fonts/"
    cp /usr/share/fonts/opentype/urw-base35/NimbusSans-*.otf "$qt_prefix/lib/fonts/" 2>/dev/null || true
    printf '%s' "$qt_recipe" >"$qt_prefix/.kvterm-recipe"
    rm -rf "$qt_build_dir"
    say "Qt built in $((SECONDS - started)) s"
}


# --- GoogleTest for Windows, from Debian's own source -------------------------------------------
gtest_prefix=$cache/googletest-mingw-$(dpkg-query -W -f='${Version}' libgtest-dev)
gtest_build() {
    [ -f "$gtest_prefix/.kvterm-done" ] && return
    say "building GoogleTest for Windows"
    rm -rf "$cache/gtest-build" "$gtest_prefix"
    cmake -S /usr/src/googletest -B "$cache/gtest-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$gtest_prefix" -Dgtest_disable_pthreads=OFF >/dev/null
    cmake --build "$cache/gtest-build" --parallel "$jobs" >/dev/null
    cmake --install "$cache/gtest-build" >/dev/null
    rm -rf "$cache/gtest-build"
    touch "$gtest_prefix/.kvterm-done"
}

# --- Wine ---------------------------------------------------------------------------------------
# One prefix for the build's tests. COM1 leads to a link in the prefix (kvterm-com1) that the
# end-to-end test points at kvradio's pseudo-terminal; Wine's registry names it, since Wine
# rewrites its dosdevices links from the registry at start-up.
wine_prefix=$build/wine
wine_run=$build/wine-run
mingw_dlls=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")
winpthread_dir=/usr/x86_64-w64-mingw32/lib
write_wine_run() {
    mkdir -p "$build"
    cat >"$wine_run" <<WRAPPER
#!/usr/bin/env bash
# Runs a Windows program of this build under Wine with Qt's and GCC's DLLs on its path.
# Written by scripts/windows.sh. --com1-link prints where COM1 leads.
export WINEPREFIX="$wine_prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
[ "\${1:-}" = "--com1-link" ] && { echo "$wine_prefix/kvterm-com1"; exit 0; }
export WINEPATH="$(winepath_of "$qt_prefix/bin");$(winepath_of "$mingw_dlls");$(winepath_of "$winpthread_dir")"
# Wine's helper processes (the desktop, services) outlive the program and inherit its output:
# they would hold a test runner's pipe open. So the output goes through a file.
out=\$(mktemp "\${TMPDIR:-/tmp}/kvterm-wine-XXXXXX")
trap 'rm -f "\$out"' EXIT
# A test program whose tests have all run and reported, yet whose Wine process has not
# ended 60 s later, is ended here and judged by its report (seen once under load: the
# tests done in under a second, the process still there at ctest's time-out).
wine "\$@" >"\$out" 2>&1 &
pid=\$!
finished=
while kill -0 "\$pid" 2>/dev/null; do
    if [ -z "\$finished" ] && grep -q '^\[==========\] .* ran\. ' "\$out" 2>/dev/null; then finished=\$SECONDS; fi
    if [ -n "\$finished" ] && [ \$((SECONDS - finished)) -ge 60 ]; then
        kill -KILL "\$pid" 2>/dev/null || true
        wait "\$pid" 2>/dev/null || true
        cat "\$out"
        echo "wine-run: the tests had run, but the program had not ended 60 s later; ended it" >&2
        grep -q '^\[  FAILED  \]' "\$out" && exit 1
        grep -q '^\[  PASSED  \]' "\$out" || exit 1
        exit 0
    fi
    sleep 0.2
done
rc=0
wait "\$pid" || rc=\$?
cat "\$out"
exit \$rc
WRAPPER
    chmod +x "$wine_run"
}
winepath_of() { echo "Z:${1//\//\\}"; }
wine_prefix_ready() {
    export WINEPREFIX="$wine_prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
    if [ ! -f "$wine_prefix/.kvterm-ready" ]; then
        say "making the Wine prefix $wine_prefix"
        rm -rf "$wine_prefix"
        timeout 300 wine wineboot -i >/dev/null 2>&1
        ln -sfn /dev/null "$wine_prefix/kvterm-com1"
        timeout 120 wine reg add 'HKLM\Software\Wine\Ports' /v COM1 /d "$wine_prefix/kvterm-com1" /f >/dev/null 2>&1
        timeout 120 wineserver -w
        touch "$wine_prefix/.kvterm-ready"
    fi
    # One server for the whole run: each program then starts in a fraction of a second.
    wineserver -k >/dev/null 2>&1 || true
    wineserver -p >/dev/null 2>&1
    timeout 120 wine cmd /c exit >/dev/null 2>&1 || true # the server rewrites dosdevices/com1 from the registry
    [ "$(readlink "$wine_prefix/dosdevices/com1")" = "$wine_prefix/kvterm-com1" ] ||
        { echo "windows: Wine's COM1 does not lead to $wine_prefix/kvterm-com1" >&2; exit 1; }
}
wine_stop() { WINEPREFIX="$wine_prefix" wineserver -k >/dev/null 2>&1 || true; }

# --- kvradio for the host: the end-to-end test's radio ------------------------------------------
host_build=$root/build-windows-host
host_kvradio() {
    cmake -S . -B "$host_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_BUILD_APP=OFF -DKV_BUILD_TESTS=OFF >/dev/null
    cmake --build "$host_build" --parallel "$jobs" --target kvradio >/dev/null
}

# --- kvterm for Windows ---------------------------------------------------------------------------
qt_build
gtest_build
host_kvradio
write_wine_run
say "building kvterm.exe, kvdecode.exe and the tests in $build"
started=$SECONDS
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_CROSSCOMPILING_EMULATOR="$wine_run" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$qt_prefix;$gtest_prefix" \
    -DKV_HOST_KVRADIO="$host_build/tools/kvradio/kvradio" -DKV_WINE_LINK_SHOTS="${KV_WINE_LINK_SHOTS:-}" >/dev/null
cmake --build "$build" --parallel "$jobs"
say "built in $((SECONDS - started)) s"

if [ $test_run -eq 1 ]; then
    wine_prefix_ready
    trap wine_stop EXIT
    say "running the tests under Wine"
    # The end-to-end run draws a real window through Qt's windows platform; the rest are offscreen.
    (cd "$build" && ctest --output-on-failure -j"$jobs" --timeout 900)
fi

# --- dist/kvterm-windows.zip and dist/kvterm-setup.exe ------------------------------------------
package_windows() {
    local stage=$build/stage/kvterm dist=$root/dist version
    version=$(sed -n 's/^project(kvterm VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
    rm -rf "$build/stage" && mkdir -p "$stage/platforms" "$stage/styles" "$dist"
    cp "$build/src/kvterm.exe" "$build/tools/kvdecode/kvdecode.exe" "$stage/"
    cp "$qt_prefix"/bin/Qt6{Core,Gui,Widgets}.dll "$stage/"
    cp "$qt_prefix/plugins/platforms/qwindows.dll" "$stage/platforms/"
    cp "$qt_prefix/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
    cp "$mingw_dlls/libgcc_s_seh-1.dll" "$mingw_dlls/libstdc++-6.dll" "$winpthread_dir/libwinpthread-1.dll" "$stage/"
    # Help > Contents finds the guide beside kvterm.exe, its pictures beside it.
    cp docs/USER-GUIDE.md docs/*.png "$stage/"
    cp tools/wireshark/kvterm.lua "$stage/"
    x86_64-w64-mingw32-strip "$stage"/*.exe "$stage"/*.dll "$stage"/*/*.dll
    # Every DLL a program or plugin imports is in the folder or is the system's own.
    local missing
    missing=$(for f in "$stage"/*.exe "$stage"/*.dll "$stage"/*/*.dll; do
            x86_64-w64-mingw32-objdump -p "$f" | sed -n 's/^\s*DLL Name: //p'; done | sort -u |
        while read -r dll; do
            [ -e "$stage/$dll" ] && continue
            case "${dll,,}" in libgcc*|libstdc*|libwinpthread*|qt6*) echo "$dll" ;; esac
        done)
    [ -z "$missing" ] || { echo "windows: the package lacks $missing" >&2; exit 1; }

    rm -f "$dist/kvterm-windows.zip" "$dist/kvterm-setup.exe"
    (cd "$build/stage" && zip -qr -X "$dist/kvterm-windows.zip" kvterm)
    (cd "$stage" && find . -type f | sed 's|^\./||; s|/|\\|g; s|^|    Delete "$INSTDIR\\|; s|$|"|') >"$build/uninstall-files.nsh"
    (cd "$stage" && find . -mindepth 1 -type d | sort -r | sed 's|^\./||; s|/|\\|g; s|^|    RMDir "$INSTDIR\\|; s|$|"|') >>"$build/uninstall-files.nsh"
    makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$dist/kvterm-setup.exe" \
        -DUNINSTALL_LIST="$build/uninstall-files.nsh" data/windows/kvterm.nsi
    say "made $(du -h "$dist/kvterm-windows.zip" | cut -f1) dist/kvterm-windows.zip and $(du -h "$dist/kvterm-setup.exe" | cut -f1) dist/kvterm-setup.exe"
}

# The installer under Wine, silently: the program, the guide and the Start-menu entry arrive,
# and the uninstaller takes them away again and leaves the settings folder.
check_installer() {
    wine_prefix_ready
    local appdata programs menu
    # The prefix's one user, whose name is the Unix user's.
    appdata=$(find "$wine_prefix/drive_c/users" -mindepth 3 -maxdepth 3 -type d -path '*/AppData/Local' ! -path '*/Public/*' | head -n 1)
    [ -n "$appdata" ] || { echo "windows: the Wine prefix has no user folder" >&2; exit 1; }
    programs=$appdata/Programs/kvterm
    menu=$(dirname "$appdata")/Roaming/Microsoft/Windows/Start\ Menu/Programs/kvterm
    timeout 300 "$wine_run" "$root/dist/kvterm-setup.exe" /S
    for f in kvterm.exe kvdecode.exe Qt6Widgets.dll platforms/qwindows.dll USER-GUIDE.md Uninstall.exe; do
        [ -f "$programs/$f" ] || { echo "windows: the installer left no $f in $programs" >&2; exit 1; }
    done
    [ -f "$menu/kvterm.lnk" ] || { echo "windows: the installer made no Start-menu entry" >&2; exit 1; }
    [ -d "$appdata/kvterm" ] || { echo "windows: the installer made no working folder" >&2; exit 1; }
    # The installed kvterm.exe starts with nothing but its own folder (none of the build's DLLs on
    # its path), in the Start-menu entry's working folder, and shows its main window.
    (cd "$appdata/kvterm" && WINEPATH="" timeout 120 wine "$programs/kvterm.exe" >/dev/null 2>&1 &)
    local shown=""
    for _ in $(seq 300); do
        shown=$(xdotool search --name "KV4600  MAP27  Data Tool" 2>/dev/null || true)
        [ -n "$shown" ] && break
        sleep 0.2
    done
    timeout 60 wine taskkill /f /im kvterm.exe >/dev/null 2>&1 || true
    [ -n "$shown" ] || { echo "windows: the installed kvterm.exe showed no main window" >&2; exit 1; }
    # A fresh server, so that no kvterm.exe is left holding its file when the uninstaller comes.
    wine_prefix_ready
    timeout 300 "$wine_run" "$programs/Uninstall.exe" /S
    # The uninstaller copies itself away and runs from there: wait for it to take the program's
    # folder and, last, the Start-menu folder.
    for _ in $(seq 300); do { [ -e "$programs" ] || [ -e "$menu" ]; } || break; sleep 0.2; done
    [ ! -e "$programs" ] && [ ! -e "$menu" ] ||
        { echo "windows: the uninstaller left kvterm behind:" >&2; find "$programs" "$menu" >&2 2>/dev/null; exit 1; }
    [ -d "$appdata/kvterm" ] || { echo "windows: the uninstaller took the settings folder" >&2; exit 1; }
    say "the installer installs under Wine, with its Start-menu entry; kvterm.exe starts from it; it uninstalls"
}

if [ $package -eq 1 ]; then
    package_windows
    check_installer
fi
