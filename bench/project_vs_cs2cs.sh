#!/usr/bin/env bash
# Converting coordinates in bulk: the in-library UTM round trip against PROJ's
# proj_trans_generic (bench_geodesy), then `kelcli project` against `cs2cs` on the same
# 1 000 000-line file of geographic points to UTM zone 30 N. Each command is timed three
# times after a warm-up and the medians are compared.
#
# usage: bench/project_vs_cs2cs.sh [BUILD_DIR] [WORK_DIR]
set -euo pipefail
build=${1:-build}
work=${2:-$(mktemp -d)}
kelcli="$build/bin/kelcli"
kernel="$build/bin/bench_geodesy"
for p in "$kelcli" "$kernel"; do
  [ -x "$p" ] || { echo "build $p first (cmake --build $build --target kelcli bench_geodesy)"; exit 1; }
done
command -v cs2cs > /dev/null || { echo "cs2cs (proj-bin) is needed"; exit 1; }
export KEL_REF_FILE="${KEL_REF_FILE:-$(cd "$(dirname "$0")/.." && pwd)/data/ref/ZEMA.ref}"

echo "== in-library round trip, 1 000 000 points"
"$kernel" --benchmark_format=csv 2> /dev/null | awk -F, '
  /BM_Kel/  { kel = $3 }
  /BM_Proj/ { proj = $3 }
  /^"BM_/   { printf "%-24s %10.1f ms\n", $1, $3 }
  END { printf "ratio (kel rate / PROJ rate) %.2f\n", proj / kel }'

points="$work/points.txt"
if [ ! -f "$points" ]; then
  awk 'BEGIN { srand(1987); for (i = 0; i < 1000000; i++)
         printf "%.9f %.9f\n", -6 + 6 * rand(), 36 + 8 * rand() }' > "$points"
fi

now() { date +%s.%N; }
time_of() { local t0 t1; t0=$(now); "$@" > /dev/null; t1=$(now); awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }'; }
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

kel_cmd=("$kelcli" project GEO_WGS84 WGS84_UTM30N --input "$points")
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
  printf "kelcli project %.3f s  %.0f lines/s\ncs2cs          %.3f s  %.0f lines/s\nratio (kelcli rate / cs2cs rate) %.2f\n",
         k, 1e6 / k, p, 1e6 / p, p / k }'
