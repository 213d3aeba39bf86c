#!/usr/bin/env bash
# End-to-end tests of morvane.exe in a real window: a virtual X display (Xvfb), Wine, and either
# our Win32 driver (platform messages) or xdotool (real keys and clicks).
#
#   e2e.sh SCENARIO MORVANE.exe DRIVER.exe MORVANE-RENDER DATADIR WORKDIR
#
# SCENARIO: shell | picture | input | demo | storm | drawing (the viewer against the build of the
# other drawing path of the Win32 back end, named by MORVANE_OTHER_DRAWING) | failure (with the test
# build of the viewer whose allocations fail on demand). Exits 77 (skipped) only when Xvfb or Wine is missing.
# Every wait is bounded; Xvfb and the Wine server of this run are stopped on the way out.
set -euo pipefail

scenario=$1 exe=$2 driver=$3 render=$4 data=$5 work=$6
IM=/usr/bin  # ImageMagick's own tools, by full path

for tool in Xvfb wine wineserver; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done
for tool in xdotool "$IM/convert" "$IM/import"; do
  command -v "$tool" >/dev/null 2>&1 || { echo "FAIL: $tool is missing (script/install-deps installs it)"; exit 1; }
done
[ -f "$data/surf40.dat" ] || { echo "FAIL: $data/surf40.dat is missing"; exit 1; }

mkdir -p "$work"
work=$(cd "$work" && pwd)
exe=$(realpath "$exe") driver=$(realpath "$driver") data=$(realpath "$data")
[ -x "$render" ] && render=$(realpath "$render")
run="$work/$scenario"
rm -rf "$run"
mkdir -p "$run/files" "$run/out"

# A copy of the project's one Wine prefix (made by script/wine-prefix, ctest's wine_prefix test) for
# this run alone: its Wine server serves this run only, so the viewer's desktop lives on this run's
# display, and the end-to-end tests run together, each with its own prefix and display.
source "$(dirname "$0")/../../script/wine-env"
[ -f "$WINEPREFIX/.morvane-ready" ] || { echo "FAIL: no Wine prefix at $WINEPREFIX (script/wine-prefix makes it)"; exit 1; }
# The registry is the prefix's state (the Wine server keeps it); drive C: is shared, read only by the
# tests, whose files are on Z:.
mkdir "$run/wine"
cp -a "$WINEPREFIX"/*.reg "$WINEPREFIX/.update-timestamp" "$WINEPREFIX/.morvane-ready" "$WINEPREFIX/dosdevices" \
  "$run/wine/"
ln -s "$(cd "$WINEPREFIX/drive_c" && pwd)" "$run/wine/drive_c"
export WINEPREFIX="$run/wine"

xvfb_pid=
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  timeout 30 wineserver -w >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT

# Xvfb picks a free display itself and writes its number to the pipe.
exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 1024x768x24 -nolisten tcp -noreset >"$run/xvfb.log" 2>&1 &
xvfb_pid=$!
display=
read -r -t 20 -u "$fd" display || { echo "FAIL: Xvfb did not start"; cat "$run/xvfb.log"; exit 1; }
export DISPLAY=":$display"
echo "display $DISPLAY"

winpath() {  # the Windows name of a Unix path, through Wine's drive Z:
  local p
  if [ -d "$1" ]; then p=$(cd "$1" && pwd); else p=$(cd "$(dirname "$1")" && pwd)/$(basename "$1"); fi
  echo "Z:${p//\//\\}"
}

# The working folder: surf40.dat, and a copy of it under a 255-character relative name.
cp "$data/surf40.dat" "$run/files/surf40.dat"
long="$run/files"
for c in a b c d; do long="$long/$(printf "$c%.0s" $(seq 49))"; done
mkdir -p "$long"
cp "$data/surf40.dat" "$long/$(printf 's%.0s' $(seq 51)).dat"

# The reference pictures: morvane-render's SVG filled by GDI itself, and its PNG. GDI's Polygon with
# a null pen gives a pixel to a triangle when the pixel's integer point (x, y) lies inside, or on a
# left or a top edge; the raster back end fills by the same rule, exactly, so every pixel must be
# equal. The only exception: the Windows maths library (sin, cos, atan2) may round a corner that
# the native build places within 1e-9 of a whole pixel to the other side of it. morvane-golden
# --near lists those fills, and the driver lets a differing pixel through only beside one of them.
golden="$(dirname "$render")/../tests/golden/morvane-golden"

status=0
compare_frame() {  # capture.bmp|png label render-arguments...
  local capture=$1 label=$2 base
  shift 2
  base=${capture%.*}
  [ "${capture##*.}" = bmp ] || "$IM/convert" "$capture" -type TrueColor "BMP3:$base.bmp"
  "$render" "$data/surf40.dat" -o "$base-ref.png" "$@"
  "$render" "$data/surf40.dat" -o "$base-ref.svg" "$@"
  "$golden" --near "$data/surf40.dat" "$@" >"$base-near.txt"
  "$IM/convert" "$base-ref.png" -type TrueColor "BMP3:$base-ref.bmp"
  timeout 60 wine "$driver" rasterize "$(winpath "$base-ref.svg")" "$(winpath "$base-gdi.bmp")" >/dev/null
  local reference result
  for reference in gdi ref; do
    if result=$(timeout 60 wine "$driver" compare-strict "$(winpath "$base.bmp")" "$(winpath "$base-$reference.bmp")" \
      "$(winpath "$base-near.txt")" | tr -d '\r'); then
      echo "ok: $label: against the $([ $reference = gdi ] && echo 'SVG filled by GDI' || echo PNG): $result"
    else
      echo "FAIL: $label: against the $([ $reference = gdi ] && echo 'SVG filled by GDI' || echo PNG): $result"
      status=1
    fi
  done
}

need_render() {
  [ -x "$render" ] || { echo "FAIL: morvane-render not found at $render (build the native preset first)"; exit 1; }
  [ -x "$golden" ] || { echo "FAIL: morvane-golden not found at $golden (build the native preset first)"; exit 1; }
}

case $scenario in
  shell)
    timeout 240 wine "$driver" shell "$(winpath "$exe")" "$(winpath "$run/files")" "$(winpath "$run/out")" ||
      status=1
    ;;
  picture)
    need_render
    steps=(Zoom=2 RotateObserverAzimuth=3 TranslationX=-2 RotateLightElevation=2 TranslationY=1
      RotateObserverElevation=-2 RotateLightAzimuth=-3 TranslationZ=3)
    timeout 240 wine "$driver" picture "$(winpath "$exe")" "$(winpath "$run/files")" "$(winpath "$run/out")" \
      "${steps[@]}" || status=1
    args=()
    for i in $(seq 0 ${#steps[@]}); do
      if [ "$i" -gt 0 ]; then args+=(--step "${steps[$((i - 1))]}"); fi
      [ -f "$run/out/frame-$i.bmp" ] || { echo "FAIL: frame $i was not captured"; status=1; continue; }
      compare_frame "$run/out/frame-$i.bmp" "frame $i (${args[*]:-surf40.dat as opened})" "${args[@]}"
    done
    # The strict comparison itself: one pixel away from every listed fill, and one beside one of
    # them, changed in the first frame's capture.
    if [ -f "$run/out/frame-0.bmp" ]; then
      read -r x0 y0 _ <"$run/out/frame-0-near.txt"
      for point in "0,0 1" "$x0,$y0 0"; do
        "$IM/convert" "$run/out/frame-0.bmp" -fill '#ff00ff' -draw "point ${point% *}" -type TrueColor \
          "BMP3:$run/out/tampered.bmp"
        if timeout 60 wine "$driver" compare-strict "$(winpath "$run/out/tampered.bmp")" \
          "$(winpath "$run/out/frame-0-ref.bmp")" "$(winpath "$run/out/frame-0-near.txt")" >/dev/null; then
          got=0
        else
          got=1
        fi
        if [ "$got" = "${point#* }" ]; then
          echo "ok: a changed pixel at (${point% *}) is $([ "$got" = 1 ] && echo refused || echo accepted)"
        else
          echo "FAIL: a changed pixel at (${point% *}) is $([ "$got" = 1 ] && echo refused || echo accepted)"
          status=1
        fi
      done
    fi
    ;;
  input)
    need_render
    (
      cd "$run/files"
      code=0
      wine "$exe" >"$run/viewer.log" 2>&1 || code=$?
      echo "$code" >"$run/viewer.exit"
    ) &
    wid=$(timeout 60 xdotool search --sync --onlyvisible --name '^Morvane by Torlan$' | head -1) ||
      { echo "FAIL: the main window did not appear"; exit 1; }
    echo "ok: window $wid"
    sleep 1
    xdotool windowfocus --sync "$wid" || true
    # The keyboard opens File > Open (F10 to the menu bar, Down opens File at "Open", Enter).
    xdotool key --delay 150 F10 Down Return
    dialog=$(timeout 20 xdotool search --sync --onlyvisible --name '^File Open$' | head -1) ||
      { echo "FAIL: File Open did not open from the keyboard"; exit 1; }
    echo "ok: File Open opened from the keyboard"
    "$IM/import" -window root "$run/out/input-dialog.png"
    xdotool key Return
    timeout 20 bash -c "while xdotool search --onlyvisible --name '^File Open\$' >/dev/null; do sleep 0.1; done" ||
      { echo "FAIL: Enter did not close File Open"; exit 1; }
    echo "ok: Enter in File Open opens the default file"
    # Operations > Zoom from the keyboard: the eighth item, separators are skipped.
    xdotool key --delay 150 F10 Right Down Down Down Down Down Down Down Down Return
    sleep 1
    read -r cw ch cx cy < <(timeout 30 wine "$driver" geometry | tr -d '\r')
    shown=""
    grab() {  # NAME: waits until the screen changed from the last grab and holds still, keeps the client area
      local last="" sum=""
      for _ in $(seq 100); do
        "$IM/import" -window root "$run/out/screen.png"
        sum=$(md5sum <"$run/out/screen.png")
        [ "$sum" = "$last" ] && [ "$sum" != "$shown" ] && break
        last=$sum
        sleep 0.2
      done
      shown=$sum
      cp "$run/out/screen.png" "$1-screen.png"
      "$IM/convert" "$run/out/screen.png" -crop "${cw}x${ch}+${cx}+${cy}" +repage "$1.png"
    }
    grab "$run/out/input-opened"
    compare_frame "$run/out/input-opened.png" "after Enter: the surface as opened"
    # A real right click inside the client area.
    xdotool mousemove $((cx + 300)) $((cy + 300)) click 3
    sleep 0.5
    grab "$run/out/input-zoomed"
    compare_frame "$run/out/input-zoomed.png" "after a real right click with Zoom" --step Zoom=1
    echo "screenshot: $run/out/input-zoomed-screen.png"
    xdotool key alt+F4
    timeout 20 bash -c "until [ -f '$run/viewer.exit' ]; do sleep 0.1; done" ||
      { echo "FAIL: Alt+F4 did not end the viewer"; exit 1; }
    code=$(cat "$run/viewer.exit")
    if [ "$code" = 0 ]; then echo "ok: Alt+F4 ends the viewer with exit code 0"; else echo "FAIL: exit code $code"; status=1; fi
    ;;
  storm)
    timeout 280 wine "$driver" storm "$(winpath "$exe")" "$(winpath "$run/files")" "$(winpath "$run/out")" ||
      status=1
    ;;
  drawing)
    # Off screen with the rasterizer, or GDI's Polygon triangle by triangle: every frame equal on
    # every pixel, after steps of all eight operations, far zooms (corners off the window) included.
    other=${MORVANE_OTHER_DRAWING:?MORVANE_OTHER_DRAWING names the other build of the viewer}
    other=$(realpath "$other")
    steps=(Zoom=3 RotateObserverAzimuth=-4 TranslationX=2 RotateLightElevation=3 TranslationY=-1
      RotateObserverElevation=3 RotateLightAzimuth=2 TranslationZ=-4 Zoom=12)
    mkdir -p "$run/out/viewer" "$run/out/other"
    timeout 240 wine "$driver" picture "$(winpath "$exe")" "$(winpath "$run/files")" "$(winpath "$run/out/viewer")" \
      "${steps[@]}" || status=1
    timeout 240 wine "$driver" picture "$(winpath "$other")" "$(winpath "$run/files")" "$(winpath "$run/out/other")" \
      "${steps[@]}" || status=1
    for i in $(seq 0 ${#steps[@]}); do
      a="$run/out/viewer/frame-$i.bmp" b="$run/out/other/frame-$i.bmp"
      [ -f "$a" ] && [ -f "$b" ] || { echo "FAIL: frame $i was not captured by both"; status=1; continue; }
      if same=$(timeout 60 wine "$driver" compare "$(winpath "$a")" "$(winpath "$b")" 100 any); then
        echo "ok: frame $i: both drawing paths: ${same%$'\r'}"
      else
        echo "FAIL: frame $i: both drawing paths: ${same%$'\r'}"
        status=1
      fi
    done
    ;;
  failure)
    timeout 240 wine "$driver" failure "$(winpath "$exe")" "$(winpath "$run/files")" "$(winpath "$run/out")" ||
      status=1
    ;;
  demo)
    timeout 240 wine "$driver" demo "$(winpath "$exe")" "$(winpath "$run/files")" "$(winpath "$run/out")" ||
      status=1
    ;;
  *)
    echo "unknown scenario $scenario" >&2
    exit 2
    ;;
esac
exit $status
