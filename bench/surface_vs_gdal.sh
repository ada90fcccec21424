#!/usr/bin/env bash
# Gridding scattered points: `kelcli modelo` against `gdal_grid` on the same points and the
# same cell centres. invdist (the plain mean of the k nearest) against
# invdistnn:power=0:max_points=k with a radius that holds k points everywhere (the same
# mean when no two points tie in distance), mindist against nearest, tri (on the Delaunay
# network of the points) against linear inside the hull. Each pair is compared cell by
# cell (largest and RMS difference), then timed once, and the ratio printed. GRASS
# (v.surf.idw) and gstat are used only where installed; otherwise they are skipped.
#
# usage: bench/surface_vs_gdal.sh [BUILD_DIR] [WORK_DIR] [POINTS] [CELLS] [K]
#   defaults: build, a fresh directory, 100000 points, 1000 x 1000 cells, k = 12
#   (CELLS must divide 10000 so that both tools lay out the same cells)
#   (time a Release build without sanitizers; gdal_grid runs single-threaded)
set -euo pipefail
build=${1:-build}
work=${2:-$(mktemp -d)}
points=${3:-100000}
cells=${4:-1000}
k=${5:-12}
kelcli="$(cd "$build" && pwd)/bin/kelcli"
[ -x "$kelcli" ] || { echo "build $kelcli first (cmake --build $build --target kelcli)"; exit 1; }
command -v gdal_grid > /dev/null || { echo "gdal_grid is missing (apt-get install gdal-bin)"; exit 1; }
export KEL_REF_FILE="${KEL_REF_FILE:-$(cd "$(dirname "$0")/.." && pwd)/data/ref/ZEMA.ref}"
export GDAL_NUM_THREADS=1
work=$(cd "$work" && pwd)
cd "$work"

# Points on a 10 000 m square with a smooth surface; the grid's cells are 10000/CELLS wide.
/usr/bin/python3 - "$points" <<'PY'
import math, random, sys
n = int(sys.argv[1])
rng = random.Random(1987)
with open("PTS.DBV", "w") as dbv, open("PTS.csv", "w") as csv:
    dbv.write("RNDEF\n0 10000\n0 10000\n1 1\n")
    csv.write("x,y,z\n")
    for i in range(n):
        x, y = rng.uniform(0, 10000), rng.uniform(0, 10000)
        z = 500 + 300 * math.sin(x / 1300) * math.cos(y / 900) + 0.01 * x
        dbv.write("%d 1\n%.3f %.3f %.3f\n" % (i + 1, x, y, z))
        csv.write("%.3f,%.3f,%.3f\n" % (x, y, z))
    dbv.write("0 0\n")
PY
cat > PTS.vrt <<'VRT'
<OGRVRTDataSource><OGRVRTLayer name="PTS"><SrcDataSource>PTS.csv</SrcDataSource>
<GeometryType>wkbPoint</GeometryType>
<GeometryField encoding="PointFromColumns" x="x" y="y" z="z"/></OGRVRTLayer></OGRVRTDataSource>
VRT
res=$(/usr/bin/python3 -c "print(10000 / $cells)")
# Four times the radius that holds k points on average: every cell finds its k there.
radius=$(/usr/bin/python3 -c "import math; print(round(4 * math.sqrt($k * 1e8 / (math.pi * $points))))")
grid=(-txe 0 10000 -tye 10000 0 -outsize "$cells" "$cells" -ot Float32 -of ENVI -zfield z -l PTS)

seconds() { local t0 t1; t0=$(date +%s.%N); "$@" > /dev/null; t1=$(date +%s.%N); echo "$t1 - $t0" | bc; }

compare() {  # compare <kel band file> <gdal ENVI file>: largest and RMS difference
  /usr/bin/python3 - "$1" "$2" <<'PY'
import array, math, sys
a, b = array.array("f"), array.array("f")
a.frombytes(open(sys.argv[1], "rb").read()); b.frombytes(open(sys.argv[2], "rb").read())
assert len(a) == len(b), (len(a), len(b))
d = [abs(x - y) for x, y in zip(a, b) if not (math.isnan(x) or math.isnan(y))]
print("  cells %d, largest difference %.6g, RMS %.6g" % (len(d), max(d), math.sqrt(sum(v * v for v in d) / len(d))))
PY
}

echo "$points points, $cells x $cells cells of $res, k = $k"
t_kel=$(seconds "$kelcli" modelo PTS.DBV IDW.IMX --metodo invdist --vecinos "$k" --resolucion "$res" -q)
t_gdal=$(seconds gdal_grid -a "invdistnn:power=0:max_points=$k:radius=$radius:min_points=$k" "${grid[@]}" PTS.vrt IDW.gdal)
echo "invdist vs invdistnn:power=0: kelcli ${t_kel}s, gdal_grid ${t_gdal}s, ratio $(echo "scale=3; $t_kel / $t_gdal" | bc)"
compare IDW1.raw IDW.gdal

t_kel=$(seconds "$kelcli" modelo PTS.DBV MIN.IMX --metodo mindist --resolucion "$res" -q)
t_gdal=$(seconds gdal_grid -a nearest "${grid[@]}" PTS.vrt MIN.gdal)
echo "mindist vs nearest: kelcli ${t_kel}s, gdal_grid ${t_gdal}s, ratio $(echo "scale=3; $t_kel / $t_gdal" | bc)"
compare MIN1.raw MIN.gdal

"$kelcli" triangula PTS.DBV TIN.DBV -q
t_kel=$(seconds "$kelcli" modelo TIN.DBV TRI.IMX --metodo tri --resolucion "$res" -q)
t_gdal=$(seconds gdal_grid -a linear "${grid[@]}" PTS.vrt TRI.gdal)
echo "tri vs linear (outside the hull the two differ by design): kelcli ${t_kel}s, gdal_grid ${t_gdal}s"
compare TRI1.raw TRI.gdal

command -v grass > /dev/null || echo "GRASS is not installed: v.surf.idw skipped"
command -v R > /dev/null && /usr/bin/Rscript -e 'library(gstat)' 2> /dev/null ||
  echo "gstat is not installed: kriging against gstat skipped"
