#!/usr/bin/env bash
# Screenshots of the real menus and the About window under a virtual screen:
#   chrome/snapshot/menu_screenshots.sh BUILD_DIR [OUT_DIR]
# BUILD_DIR is a cross build with the menu_snapshot target built. Writes
# app-plain.png, app-export.png, app-language.png, app-recent.png, dark-recent.png, zoom.png and about.png.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
out=${2:-$build/shots}
mkdir -p "$out"
out=$(cd "$out" && pwd)
if [ -z "${QUILLFEN_MENU_SHOTS_INNER:-}" ]; then
  export QUILLFEN_MENU_SHOTS_INNER=1
  exec xvfb-run -a -s "-screen 0 1000x700x24" bash "$0" "$build" "$out"
fi
prefix=$build/wineprefix-shots
"$root/scripts/wine-prefix" "$prefix"
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k 2>/dev/null || true' EXIT
programDir=$(winepath -w "$root" 2>/dev/null)

# shot MODE FILE [X Y]: opens MODE, optionally hovers (X, Y) to open a submenu, grabs the screen.
shot() {
  wine "$build/chrome/menu_snapshot.exe" "$1" "$programDir" >/dev/null 2>&1 &
  local pid=$!
  for _ in $(seq 1 60); do
    xdotool search --name '^Quillfen menus$' >/dev/null 2>&1 && break
    sleep 0.5
  done
  sleep 2
  if [ $# -ge 4 ]; then xdotool mousemove "$3" "$4"; sleep 1.5; fi
  import -window root "$out/$2"
  kill "$pid" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  echo "$out/$2"
}
shot app app-plain.png
shot app app-export.png 800 119
shot app app-language.png 800 174
shot app app-recent.png 800 197
shot dark dark-recent.png 800 197
shot zoom zoom.png
shot about about.png
