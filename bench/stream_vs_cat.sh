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

# Elapsed and processor (user + system) seconds of one run: "elapsed cpu".
time_of() {
  /usr/bin/time -f "%e %U %S" -o "$work/time" "$@" > /dev/null
  awk '{ print $1, $2 + $3 }' "$work/time"
}
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

cat "$work"/BIG*.RAW > /dev/null   # warm the page cache
"$peer" run "$work" > /dev/null
bands=()
for b in $(seq 1 16); do bands+=("$work/BIG$b.RAW"); done
: > "$work/cat.times"
: > "$work/kel.times"
for _ in 1 2 3 4 5 6 7; do
  time_of cat "${bands[@]}" >> "$work/cat.times"
  time_of "$peer" run "$work" >> "$work/kel.times"
done
cat_s=$(awk '{print $1}' "$work/cat.times" | median)
kel_s=$(awk '{print $1}' "$work/kel.times" | median)
cat_cpu=$(awk '{print $2}' "$work/cat.times" | median)
kel_cpu=$(awk '{print $2}' "$work/kel.times" | median)
awk -v b="$bytes" -v c="$cat_s" -v k="$kel_s" -v cc="$cat_cpu" -v kc="$kel_cpu" 'BEGIN {
  printf "bytes %d\n", b
  printf "cat         %.3f s elapsed (%.0f MB/s), %.3f s processor\n", c, b / c / 1e6, cc
  printf "chunk loop  %.3f s elapsed (%.0f MB/s), %.3f s processor\n", k, b / k / 1e6, kc
  printf "ratio of throughput (chunk loop / cat): elapsed %.2f, processor %.2f\n", c / k, cc / kc }'
