#!/usr/bin/env bash
# Streams all bands of a >= 1 GB image (8000 x 8000 x 16 BYTE) through the chunk loop with a
# trivial per-pixel operation, and compares the throughput with `cat` of the same band
# files to /dev/null, in the same run. Both read from the page cache after a warm-up;
# each is timed five times and the medians are compared.
#
# usage: bench/stream_vs_cat.sh [BUILD_DIR] [WORK_DIR]
set -euo pipefail
build=${1:-build}
work=${2:-$(mktemp -d)}
peer="$build/bin/stream_peer"
[ -x "$peer" ] || { echo "build $peer first (cmake --build $build --target stream_peer)"; exit 1; }
export KEL_REF_FILE="${KEL_REF_FILE:-$(cd "$(dirname "$0")/.." && pwd)/data/ref/ZEMA.ref}"

if [ ! -f "$work/BIG.IMX" ]; then
  echo "writing an 8000 x 8000 x 16 BYTE image to $work ..."
  "$peer" make "$work" 8000 8000 16
fi
bytes=$(cat "$work"/BIG*.RAW | wc -c)

now() { date +%s.%N; }
time_of() { local t0 t1; t0=$(now); "$@" > /dev/null; t1=$(now); awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }'; }
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

cat "$work"/BIG*.RAW > /dev/null   # warm the page cache
"$peer" run "$work" > /dev/null
cat_times=() kel_times=()
for _ in 1 2 3 4 5; do
  cat_times+=("$(time_of cat "$work"/BIG1.RAW "$work"/BIG2.RAW "$work"/BIG3.RAW "$work"/BIG4.RAW \
    "$work"/BIG5.RAW "$work"/BIG6.RAW "$work"/BIG7.RAW "$work"/BIG8.RAW "$work"/BIG9.RAW \
    "$work"/BIG10.RAW "$work"/BIG11.RAW "$work"/BIG12.RAW "$work"/BIG13.RAW "$work"/BIG14.RAW \
    "$work"/BIG15.RAW "$work"/BIG16.RAW)")
  kel_times+=("$(time_of "$peer" run "$work")")
done
cat_s=$(printf '%s\n' "${cat_times[@]}" | median)
kel_s=$(printf '%s\n' "${kel_times[@]}" | median)
awk -v b="$bytes" -v c="$cat_s" -v k="$kel_s" 'BEGIN {
  printf "bytes %d\ncat      %.3f s  %.0f MB/s\nchunk loop %.3f s  %.0f MB/s\nratio (chunk loop / cat throughput) %.2f\n",
         b, c, b / c / 1e6, k, b / k / 1e6, c / k }'
