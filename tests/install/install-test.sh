#!/usr/bin/env bash
# Installs the build as a user would and runs what was installed.
#
#   install-test.sh prefix|deb|zip BUILD_DIR WORK_DIR
#
#   prefix  cmake --install into WORK_DIR/prefix; the command, its gzipped man page, its bash
#           completion, the copyright file, the samples and the viewer page are there, and the
#           installed command, found on the PATH, draws a sample and writes a view.html from a
#           folder of its own
#   deb     cpack makes the .deb; unpacked, it holds the same, declares its libraries, its command
#           runs, and nothing in it names the build machine's folders (script/test's lintian suite
#           judges the package itself)
#   zip     cpack makes the Windows .zip: the stripped morvane.exe, the samples, and README.txt,
#           LICENSE.txt and NOTICES.txt with CRLF line ends
set -euo pipefail
kind=$1 build=$2 work=$3
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
rm -rf "$work"
mkdir -p "$work"
cd "$work"
status=0
expect() {  # DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; status=1; fi
}
crlf_only() { [ "$(grep -c $'\r$' "$1")" -eq "$(wc -l <"$1")" ]; }
no_debug_sections() { ! i686-w64-mingw32-objdump -h "$1" | grep -q '\.debug_'; }
man_page_gzipped() { gzip -dc "$1" | grep -q '^\.TH MORVANE-RENDER 1'; }
is_view_page() { grep -q 'id="morvane-surface"' "$1" && grep -q 'id="morvane-program"' "$1"; }
# No file of the tree holds the path of the source or build folder (a compiled-in search path).
names_no_build_folder() {
  ! grep -rlaF -e "$source_dir" -e "$(cd "$build" && pwd)" "$1"
}
is_png() { [ "$(head -c 8 "$1" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ]; }

# The installed tree under ROOT (a prefix, or the unpacked package's /usr).
check_tree() {
  local root=$1
  expect "bin/morvane-render is a program" test -x "$root/bin/morvane-render"
  expect "the man page is in share/man/man1, compressed" \
    man_page_gzipped "$root/share/man/man1/morvane-render.1.gz"
  expect "the copyright file is in share/doc/morvane-render" \
    grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' \
    "$root/share/doc/morvane-render/copyright"
  local completion=$root/share/bash-completion/completions/morvane-render
  expect "the bash completion is in share/bash-completion/completions" test -s "$completion"
  expect "the bash completion registers itself for morvane-render" \
    bash -c 'source "$1" && complete -p morvane-render | grep -q "_morvane_render morvane-render$"' _ "$completion"
  for sample in surf40 ridge24x60 basin32; do
    expect "share/morvane/$sample.dat" test -s "$root/share/morvane/$sample.dat"
  done
  # As the README types it, with the command found on the PATH.
  if PATH="$root/bin:$PATH" morvane-render "$root/share/morvane/surf40.dat" -o hills.png \
    --step RotateObserverElevation=5 --step Zoom=2; then
    expect "the installed morvane-render draws a sample to a PNG" is_png hills.png
  else
    expect "the installed morvane-render runs" false
  fi
  expect "share/morvane/viewer.html" test -s "$root/share/morvane/viewer.html"
  # The page found beside the installed program, from a folder that has nothing of the tree.
  mkdir -p elsewhere
  if (cd elsewhere && env -u MORVANE_VIEWER_PAGE PATH="$root/bin:$PATH" morvane-render \
    "$root/share/morvane/surf40.dat" -o view.html --step Zoom=2); then
    expect "the installed morvane-render writes view.html with the installed page" is_view_page elsewhere/view.html
  else
    expect "the installed morvane-render writes view.html" false
  fi
}

case $kind in
  prefix)
    cmake --install "$build" --prefix "$work/prefix" >install.log
    check_tree "$work/prefix"
    ;;
  deb)
    cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >cpack.log 2>&1 || { cat cpack.log; exit 1; }
    deb=$(ls "$work"/*.deb)
    echo "package: $(basename "$deb")"
    dpkg-deb -x "$deb" root
    check_tree "$work/root/usr"
    expect "nothing in the package names the build machine's folders" names_no_build_folder "$work/root"
    depends=$(dpkg-deb -f "$deb" Depends)
    echo "Depends: $depends"
    expect "it depends on zlib, which compresses its PNG pictures" grep -q zlib1g <<<"$depends"
    expect "it depends on the captions' font" grep -q fonts-dejavu-core <<<"$depends"
    expect "it depends on GDAL's library, which it loads to read a raster" grep -qE '(^|, )libgdal[0-9]' <<<"$depends"
    ;;
  zip)
    cpack --config "$build/CPackConfig.cmake" -G ZIP -B "$work" >cpack.log 2>&1 || { cat cpack.log; exit 1; }
    zip=$(ls "$work"/*.zip)
    echo "package: $(basename "$zip")"
    listing=$(cmake -E tar tf "$zip")
    echo "$listing"
    top=$(basename "$zip" .zip)
    files=(morvane.exe surf40.dat ridge24x60.dat basin32.dat README.txt LICENSE.txt NOTICES.txt)
    for file in "${files[@]}"; do
      expect "$file in the .zip" grep -qx "$top/$file" <<<"$listing"
    done
    expect "nothing else in the .zip" test "$(grep -vc '/$' <<<"$listing")" -eq ${#files[@]}
    cmake -E tar xf "$zip"
    for file in README.txt LICENSE.txt NOTICES.txt; do
      expect "$file has CRLF line ends, as Notepad needs" crlf_only "$top/$file"
    done
    expect "morvane.exe in the .zip is stripped" no_debug_sections "$top/morvane.exe"
    ;;
  *)
    echo "unknown kind $kind" >&2
    exit 2
    ;;
esac
exit $status
