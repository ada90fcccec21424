#!/usr/bin/env bash
# Times one full repaint of a band window zoomed to 150 % (QtTest's QBENCHMARK, offscreen)
# on the 1024 x 1024 demo image and on an 8000 x 8000 BYTE image, in the same run.
#
# usage: bench/display_repaint.sh [BUILD_DIR] [WORK_DIR]
set -euo pipefail
build=${1:-build}
work=${2:-$(mktemp -d)}
root=$(cd "$(dirname "$0")/.." && pwd)
export KEL_REF_FILE="${KEL_REF_FILE:-$root/data/ref/ZEMA.ref}" QT_QPA_PLATFORM=offscreen
tests="$build/bin/kel_display_tests"
[ -x "$tests" ] || { echo "build $tests first"; exit 1; }
[ -f "$work/demo/ESCENA.IMX" ] || "$build/bin/kelcli" demo "$work/demo" > /dev/null
if [ ! -f "$work/big/BIG.IMX" ]; then
  mkdir -p "$work/big"
  "$build/bin/stream_peer" make "$work/big" 8000 8000 1
fi
for header in "$work/demo/ESCENA.IMX" "$work/big/BIG.IMX"; do
  echo "== $header"
  KEL_BENCH_REPAINT="$header" "$tests" repaintBenchmark -iterations 50 2>/dev/null |
    grep -E "msecs per iteration|RESULT" -A1 | grep -v "^--"
done
