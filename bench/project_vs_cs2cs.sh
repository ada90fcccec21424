#!/usr/bin/env bash
# Converting coordinates in bulk: the in-library UTM round trip against PROJ's
# proj_trans_generic (bench_geodesy, when it is built), then `kelcli proyecta` against
# `cs2cs` on the same 1 000 000-line file of geographic points to UTM zone 30 N (each
# command timed three times after a warm-up, medians compared), then both once on a
# 10 000 000-line file written to a file, with each one's elapsed time and peak memory
# (GNU time): kelcli reads, converts and writes line by line, so its memory does not grow
# with the file.
#
# usage: bench/project_vs_cs2cs.sh [BUILD_DIR] [WORK_DIR]
#        BIG_LINES=1000000 bench/project_vs_cs2cs.sh ...   (a smaller file for the last part)
set -euo pipefail
build=${1:-build}
work=${2:-$(mktemp -d)}
kelcli="$build/bin/kelcli"
kernel="$build/bin/bench_geodesy"
big_lines=${BIG_LINES:-10000000}
[ -x "$kelcli" ] || { echo "build $kelcli first (cmake --build $build --target kelcli)"; exit 1; }
command -v cs2cs > /dev/null || { echo "cs2cs (proj-bin) is needed"; exit 1; }
[ -x /usr/bin/time ] || { echo "GNU time is needed (apt-get install time)"; exit 1; }
export KEL_REF_FILE="${KEL_REF_FILE:-$(cd "$(dirname "$0")/.." && pwd)/data/ref/ZEMA.ref}"

if [ -x "$kernel" ]; then
  echo "== in-library round trip, 1 000 000 points"
  "$kernel" --benchmark_format=csv 2> /dev/null | awk -F, '
    /BM_Kel/  { kel = $3 }
    /BM_Proj/ { proj = $3 }
    /^"BM_/   { printf "%-24s %10.1f ms\n", $1, $3 }
    END { printf "ratio (kel rate / PROJ rate) %.2f\n", proj / kel }'
else
  echo "== in-library round trip skipped ($kernel is built with -DKEL_BUILD_BENCH=ON)"
fi

points="$work/points.txt"
if [ ! -f "$points" ]; then
  awk 'BEGIN { srand(1987); for (i = 0; i < 1000000; i++)
         printf "%.9f %.9f\n", -6 + 6 * rand(), 36 + 8 * rand() }' > "$points"
fi

now() { date +%s.%N; }
time_of() { local t0 t1; t0=$(now); "$@" > /dev/null; t1=$(now); awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }'; }
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

kel_cmd=("$kelcli" --quiet proyecta GEO_WGS84 WGS84_UTM30N --input "$points")
proj_cmd=(cs2cs -f %.3f +proj=longlat +datum=WGS84 +to +proj=utm +zone=30 +datum=WGS84 "$points")
"${kel_cmd[@]}" > /dev/null
"${proj_cmd[@]}" > /dev/null
kel_times=() proj_times=()
for _ in 1 2 3; do
  kel_times+=("$(time_of "${kel_cmd[@]}")")
  proj_times+=("$(time_of "${proj_cmd[@]}")")
done
kel_s=$(printf '%s\n' "${kel_times[@]}" | median)
proj_s=$(printf '%s\n' "${proj_times[@]}" | median)
echo "== 1 000 000 lines, geographic WGS84 to UTM 30 N"
awk -v k="$kel_s" -v p="$proj_s" 'BEGIN {
  printf "kelcli proyecta %.3f s  %.0f lines/s\ncs2cs           %.3f s  %.0f lines/s\nratio (kelcli rate / cs2cs rate) %.2f\n",
         k, 1e6 / k, p, 1e6 / p, p / k }'

# One run each on a long file, output to a file: elapsed seconds and peak resident memory.
big="$work/points-$big_lines.txt"
if [ ! -f "$big" ]; then
  awk -v n="$big_lines" 'BEGIN { srand(2026); for (i = 0; i < n; i++)
         printf "%.9f %.9f\n", -6 + 6 * rand(), 36 + 8 * rand() }' > "$big"
fi
measured() {  # prints "seconds peak_kib"
  /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@"
  cat "$work/time.txt"
}
read -r kel_big_s kel_big_kib < <(measured "$kelcli" --quiet proyecta GEO_WGS84 WGS84_UTM30N \
  --input "$big" --output "$work/kelcli-out.txt")
read -r proj_big_s proj_big_kib < <(measured sh -c 'exec "$@" > "$0"' "$work/cs2cs-out.txt" \
  "${proj_cmd[@]:0:${#proj_cmd[@]}-1}" "$big")
echo "== $big_lines lines ($(du -m "$big" | cut -f1) MB), geographic WGS84 to UTM 30 N, output to a file"
awk -v n="$big_lines" -v k="$kel_big_s" -v km="$kel_big_kib" -v p="$proj_big_s" -v pm="$proj_big_kib" 'BEGIN {
  printf "kelcli proyecta %8.3f s  %10.0f lines/s  peak memory %7.1f MiB\n", k, n / k, km / 1024
  printf "cs2cs           %8.3f s  %10.0f lines/s  peak memory %7.1f MiB\n", p, n / p, pm / 1024
  printf "ratio (kelcli rate / cs2cs rate) %.2f\n", p / k }'
rm -f "$work/kelcli-out.txt" "$work/cs2cs-out.txt"
