#!/usr/bin/env bash
# The raster helper's test hooks are in builds with the tests only: configured as the packages are
# (MORVANE_TESTS=OFF), the object that holds them names no hook setting, while the tests' own build
# of it does (so the search would find one).
#
#   release-hooks-test.sh SOURCE_DIR TESTS_BUILD_DIR WORK_DIR
set -euo pipefail
source=$1 tests_build=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
object=readers/CMakeFiles/morvane_readers.dir/raster/helper/RasterTestHooks.cpp.o
names_hooks() { grep -aq MORVANE_TEST_RASTER_CHILD "$1"; }
status=0
if names_hooks "$tests_build/$object"; then
  echo "ok: the tests' build reads MORVANE_TEST_RASTER_CHILD"
else
  echo "FAIL: the tests' build of $object names no hook setting"
  status=1
fi
cmake -S "$source" -B "$work" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORVANE_TESTS=OFF >"$work.log" 2>&1 ||
  { cat "$work.log"; exit 1; }
ninja -C "$work" "$object" >>"$work.log" 2>&1 || { cat "$work.log"; exit 1; }
if names_hooks "$work/$object"; then
  echo "FAIL: the packages' build of $object reads MORVANE_TEST_RASTER_CHILD"
  status=1
else
  echo "ok: the packages' build ignores MORVANE_TEST_RASTER_CHILD"
fi
[ -n "${KEEP:-}" ] || rm -rf "$work" "$work.log"
exit $status
