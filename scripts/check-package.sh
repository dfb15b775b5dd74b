#!/usr/bin/env bash
# Makes the Debian package from a finished build and checks it as an installed program: the
# files it holds, its dependencies, the desktop entry and the AppStream metadata, lintian, the
# manual pages, and both programs run from the unpacked package in another folder.
#
#   scripts/check-package.sh [BUILD_DIR]      (default: build/ci; the build must be complete)
#
# Leaves the package in BUILD_DIR/package.
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(cd "${1:-build/ci}" && pwd)"
app_id=org.pelmora.Pelmora
# The command line's chart plugin, in the package's private library folder.
plugin="/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/pelmora/pelmora_cli_charts.so"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

fail() {
    echo "check-package: $*" >&2
    exit 1
}

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"
deb="$build/package/pelmora_${version}_$(dpkg --print-architecture).deb"

echo "-- making $(basename "$deb")"
rm -rf "$build/package"
if ! (cd "$build" && cpack -G DEB -B "$build/package") >"$scratch/cpack.log" 2>&1; then
    cat "$scratch/cpack.log" >&2
    fail "cpack failed"
fi
[ -f "$deb" ] || fail "cpack did not make $deb: $(ls "$build/package")"

echo "-- contents"
dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|' >"$scratch/contents"
expected=(
    /usr/bin/pelmora
    /usr/bin/pelmora-cli
    "$plugin"
    /usr/share/pelmora/dataFiles/financialMarketHistory.json
    /usr/share/pelmora/exampleFiles/default_couple.json
    /usr/share/pelmora/docs/getting_started.pdf
    "/usr/share/applications/$app_id.desktop"
    "/usr/share/icons/hicolor/scalable/apps/$app_id.svg"
    "/usr/share/icons/hicolor/48x48/apps/$app_id.png"
    "/usr/share/icons/hicolor/128x128/apps/$app_id.png"
    "/usr/share/icons/hicolor/256x256/apps/$app_id.png"
    "/usr/share/metainfo/$app_id.metainfo.xml"
    /usr/share/man/man1/pelmora-cli.1.gz
    /usr/share/man/man1/pelmora.1.gz
    /usr/share/doc/pelmora/copyright
    /usr/share/doc/pelmora/changelog.gz
)
for file in "${expected[@]}"; do
    grep -qxF "$file" "$scratch/contents" || fail "the package lacks $file"
done

echo "-- dependencies"
depends="$(dpkg-deb -f "$deb" Depends)"
for package in libc6 libstdc++6 libqt6widgets6 libqcustomplot2.1-qt6 qt6-qpa-plugins; do
    [[ ", $depends," == *", $package "* || ", $depends," == *", $package,"* ]] ||
        fail "Depends lacks $package: $depends"
done

root="$scratch/root"
dpkg -x "$deb" "$root"
find "$root" | sort >"$scratch/files-before"

echo "-- desktop entry and metadata"
desktop-file-validate "$root/usr/share/applications/$app_id.desktop"
appstreamcli validate --no-net --explain "$root/usr/share/metainfo/$app_id.metainfo.xml"
# The metadata together with the desktop entry and the icons it points to.
appstreamcli validate-tree --no-net "$root"

echo "-- lintian"
lintian --fail-on error "$deb"

echo "-- manual pages"
for page in pelmora-cli pelmora; do
    warnings="$(MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)"
    [ -z "$warnings" ] || fail "the manual page $page.1 has warnings: $warnings"
done

# Both programs run from a folder that holds nothing of Pelmora, with a fresh home folder, so
# they can only find their data through the prefix they are installed in.
elsewhere="$scratch/elsewhere"
mkdir -p "$elsewhere" "$scratch/home"
run_installed() {
    (cd "$elsewhere" && env HOME="$scratch/home" "$@")
}

echo "-- installed pelmora-cli"
out="$(run_installed "$root/usr/bin/pelmora-cli" --version)"
[ "$out" = "pelmora-cli $version" ] || fail "pelmora-cli --version printed '$out'"
run_installed "$root/usr/bin/pelmora-cli" --help >"$scratch/help" ||
    fail "pelmora-cli --help did not exit with status 0"
grep -q '^usage: pelmora-cli' "$scratch/help" || fail "pelmora-cli --help printed no usage"
run_installed "$root/usr/bin/pelmora-cli" --run summary >"$scratch/summary" ||
    fail "pelmora-cli --run summary failed: $(cat "$scratch/summary")"
grep -q '^Run: summary (summary_sim)$' "$scratch/summary" ||
    fail "pelmora-cli --run summary printed: $(cat "$scratch/summary")"
run_installed "$root/usr/bin/pelmora-cli" --run summary \
    --scenario "$root/usr/share/pelmora/exampleFiles/young_saver.json" >"$scratch/example" ||
    fail "pelmora-cli on an installed example failed: $(cat "$scratch/example")"
# The default couple's 30 years over the history of 1876-2025: 121 windows, read from the
# installed market tables.
echo '{"simulation_controls": {"subplot_mode": "monte_carlo"}}' >"$elsewhere/windows.json"
run_installed "$root/usr/bin/pelmora-cli" --state windows.json >"$scratch/windows" ||
    fail "pelmora-cli over the historical windows failed: $(cat "$scratch/windows")"
grep -q '^Paths: 121$' "$scratch/windows" ||
    fail "the historical windows did not come from the installed data: $(cat "$scratch/windows")"
# The program starts without the widget toolkit; its charts come from the installed plugin.
ldd "$root/usr/bin/pelmora-cli" >"$scratch/libraries" || fail "ldd pelmora-cli failed"
if grep -Ei 'libqt|qcustomplot|dbus' "$scratch/libraries" >&2; then
    fail "the installed pelmora-cli loads the libraries above"
fi
run_installed "$root/usr/bin/pelmora-cli" --run portfolio --png "$scratch/chart.png" \
    >"$scratch/png" 2>&1 || fail "pelmora-cli --png failed: $(cat "$scratch/png")"
[ "$(head -c 8 "$scratch/chart.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
    fail "pelmora-cli --png wrote no PNG image: $(cat "$scratch/png")"
set +e
run_installed "$root/usr/bin/pelmora-cli" --colour >/dev/null 2>&1
status=$?
set -e
[ "$status" -eq 2 ] || fail "a usage error ended with status $status, not 2"

echo "-- installed pelmora"
set +e
run_installed env QT_QPA_PLATFORM=offscreen timeout 5 "$root/usr/bin/pelmora" >"$scratch/gui" 2>&1
status=$?
set -e
[ "$status" -eq 124 ] || fail "pelmora ended with status $status within 5 s: $(cat "$scratch/gui")"
set +e
run_installed env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/pelmora" \
    >"$scratch/nodisplay" 2>&1
status=$?
set -e
[ "$status" -eq 1 ] && grep -q 'pelmora-cli' "$scratch/nodisplay" ||
    fail "pelmora without a display ended with status $status: $(cat "$scratch/nodisplay")"

# Nothing the programs did may have landed in the installed tree: removing the package has to
# leave only the user's own files behind.
find "$root" | sort >"$scratch/files-after"
diff -u "$scratch/files-before" "$scratch/files-after" >&2 ||
    fail "running the programs changed the installed tree"

echo "check-package: $(basename "$deb") is complete and runs from another folder"
