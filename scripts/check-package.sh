#!/usr/bin/env bash
# Checks the Debian package as a user meets it: builds it (make package), unpacks it into a
# temporary root, checks the files a desktop needs with their validators, runs the unpacked vrk
# through the road of one tournament and the unpacked window offscreen, and asks apt whether
# the package installs on this system. Prints one line per check; exit status 1 when any failed.
#   bash scripts/check-package.sh            (BUILD=build by default)
set -uo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${BUILD:-build}
case "$BUILD" in /*) ;; *) BUILD="$ROOT/$BUILD" ;; esac
cd "$ROOT"

make --no-print-directory package BUILD="$BUILD" JOBS="${JOBS:-$(nproc)}" >"$BUILD/package.log" 2>&1 ||
  { echo "make package failed; the end of $BUILD/package.log:" >&2; tail -n 30 "$BUILD/package.log" >&2; exit 1; }
debs=("$BUILD"/vrk-tool_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "expected one package in $BUILD, found: ${debs[*]}" >&2; exit 1; }
deb=${debs[0]}
echo "package: $deb ($(stat -c %s "$deb") bytes)"
dpkg-deb -f "$deb" Depends | sed 's/^/depends: /'

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
pass() { echo "ok      $1"; }
fail() { echo "FAILED  $1"; failed=1; }
# check LABEL CMD...: runs CMD quietly; its output is shown only when it fails.
check() {
  local label=$1 out
  shift
  if out=$("$@" 2>&1); then pass "$label"; else fail "$label"; printf '%s\n' "$out" | sed 's/^/    /'; fi
}

root="$work/root"
dpkg-deb -x "$deb" "$root"
usr="$root/usr"
app=io.github.vrktool.VRKTool
for f in bin/VRK_Tool bin/vrk lib/vrk-tool/vrk-plot-picture.so share/applications/$app.desktop share/metainfo/$app.metainfo.xml \
  share/icons/hicolor/scalable/apps/$app.svg share/icons/hicolor/48x48/apps/$app.png \
  share/icons/hicolor/256x256/apps/$app.png share/man/man1/vrk.1.gz share/man/man1/VRK_Tool.1.gz; do
  check "contains /usr/$f" test -s "$usr/$f"
done
for size in 48 256; do
  check "icon PNG is $size x $size" grep -q "$size x $size" <(file "$usr/share/icons/hicolor/${size}x${size}/apps/$app.png")
done
check "desktop-file-validate" desktop-file-validate "$usr/share/applications/$app.desktop"
check "appstreamcli validate" appstreamcli validate --no-net "$usr/share/metainfo/$app.metainfo.xml"
for page in vrk VRK_Tool; do
  zcat "$usr/share/man/man1/$page.1.gz" >"$work/$page.1"
  check "mandoc -T lint $page(1)" mandoc -T lint -W warning "$work/$page.1"
  check "man --warnings $page(1)" bash -c "[ -z \"\$(man --warnings -l '$work/$page.1' 2>&1 >/dev/null)\" ]"
done

# Every library the programs (and vrk's drawing module) load by name comes from a package in Depends (what those load
# in turn, such as the OpenGL libraries under Qt Charts, their own packages pull in).
uncovered() {
  local depends bin lib path owner
  depends=$(dpkg-deb -f "$deb" Depends | sed 's/([^)]*)//g' | tr ',|' '\n\n' | tr -d ' ')
  for bin in "$usr/bin/VRK_Tool" "$usr/bin/vrk" "$usr/lib/vrk-tool/vrk-plot-picture.so"; do
    for lib in $(objdump -p "$bin" | awk '$1 == "NEEDED" {print $2}'); do
      path=$(ldd "$bin" | awk -v lib="$lib" '$1 == lib && $2 == "=>" {print $3}')
      [ -n "$path" ] || continue # the dynamic loader itself
      # With merged /usr a library may be known to dpkg under /lib or under /usr/lib.
      owner=$(dpkg -S "$path" 2>/dev/null || dpkg -S "${path#/usr}" 2>/dev/null || dpkg -S "/usr$path" 2>/dev/null)
      owner=${owner%%:*}
      grep -qx -- "$owner" <<<"$depends" || echo "${bin##*/}: $lib from ${owner:-no package}"
    done
  done
}
check "Depends covers every library the programs load" bash -c "[ -z \"\$1\" ] || { echo \"\$1\"; false; }" _ "$(uncovered)"

# The unpacked programs as an installed copy: no --dir, HOME of their own, so the data goes to
# the user's data folder and never beside the executables.
export HOME="$work/home" QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/runtime"
unset XDG_DATA_HOME
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
data="$HOME/.local/share/VRK_Tool"
vrk="$usr/bin/vrk"
check "vrk --version" grep -qx "vrk [0-9.]*" <("$vrk" --version)
check "vrk import (sample tournament)" "$vrk" import tests/data/results/ab1_t1e_Result.txt
check "store in the user's data folder" test -s "$data/VRK_Tool.INI"
check "nothing written beside the executables" test ! -e "$usr/bin/VRK_Tool.INI"
check "vrk set (three known ratings)" bash -c "'$vrk' set 'Stockfish 15.1' 'Elo Rating' 3530 &&
  '$vrk' set 'Toga II 4.0.5' 'Elo Rating' 2880 && '$vrk' set 'GNU Chess 6.2.9' 'Elo Rating' 2500"
check "vrk estimate prints A to D" bash -c "'$vrk' estimate | grep -c '^[ABCD] = ' | grep -qx 4"
check "vrk estimate --plot draws a PNG (its module)" bash -c "'$vrk' estimate --plot '$work/plot.png' >/dev/null &&
  file '$work/plot.png' | grep -q 'PNG image data, 1400 x 620'"
check "vrk show lists the five engines" bash -c "[ \$('$vrk' show | tail -n +2 | wc -l) -eq 5 ]"
check "vrk report writes five reports" bash -c "[ \$('$vrk' report | wc -l) -eq 5 ] && [ \$(ls '$data'/*.html | wc -l) -eq 5 ]"
check "vrk report --compound" bash -c "'$vrk' report --compound >/dev/null && grep -qi '<html' '$data/VRK_Tool.html'"
mkdir -p "$work/classified"
check "vrk classify writes the six files" bash -c "'$vrk' classify --out '$work/classified' tests/data/epd/wacnew.epd &&
  [ \$(cat '$work/classified'/VRK_{King,Queen,Rook,Bishop,Knight,Pawn}.epd | wc -l) -gt 0 ]"

# The window: it starts, loads and re-saves the store, and is still running after 5 s.
before=$("$vrk" show --csv)
check "VRK_Tool --version" grep -qx "VRK_Tool [0-9.]*" <("$usr/bin/VRK_Tool" --version)
check "VRK_Tool runs offscreen" bash -c "timeout 5 '$usr/bin/VRK_Tool' >/dev/null 2>&1; [ \$? -eq 124 ]"
check "the window kept the store" bash -c "[ \"\$('$vrk' show --csv)\" = '$before' ]"

check "apt-get install --simulate" bash -c "apt-get install --simulate '$deb' 2>&1 | grep -q '^Inst vrk-tool '"

[ $failed -eq 0 ] && echo "package check passed" || echo "package check FAILED"
exit $failed
