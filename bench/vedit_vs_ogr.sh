#!/usr/bin/env bash
# Exchange and sampling of vectors against GDAL/OGR, in one run:
#  - `kelcli dxfadbv` of a contour drawing of 1 000 000 vertices (1 000 POLYLINEs written by
#    `kelcli dbvadxf`) against `ogr2ogr -f CSV -lco GEOMETRY=AS_WKT` of the same file;
#  - `kelcli dbvamuestras` of 100 000 points on the demo scene's 7 bands against
#    `gdallocationinfo -valonly -geoloc` fed the same points (ENVI ".hdr" sidecars and a
#    georeferenced VRT let GDAL read the IMX band files).
# The vertex and value counts of both sides are compared, then each tool is timed once
# after a warm-up read and the ratios kelcli / peer printed.
#
# usage: bench/vedit_vs_ogr.sh [BUILD_DIR] [WORK_DIR]   (a Release build without sanitizers)
set -euo pipefail
build=${1:-build}
work=${2:-$(mktemp -d)}
kelcli="$(cd "$build" && pwd)/bin/kelcli"
[ -x "$kelcli" ] || { echo "build $kelcli first (cmake --build $build --target kelcli)"; exit 1; }
for tool in ogr2ogr gdallocationinfo gdalbuildvrt gdal_translate; do
  command -v $tool > /dev/null || { echo "$tool is missing (apt-get install gdal-bin)"; exit 1; }
done
export KEL_REF_FILE="${KEL_REF_FILE:-$(cd "$(dirname "$0")/.." && pwd)/data/ref/ZEMA.ref}"
work=$(cd "$work" && pwd)
cd "$work"
seconds() { local t0 t1; t0=$(date +%s.%N); "$@" > /dev/null; t1=$(date +%s.%N); echo "$t1 - $t0" | bc -l; }

# 1. The contour drawing.
if [ ! -f CURVAS.DXF ]; then
  /usr/bin/python3 - <<'PY'
import math
with open("CURVAS.DBV", "w") as out:
    out.write("UTM30N\n380000.000 410000.000\n4449280.000 4479280.000\n30.000 30.000\n")
    for line in range(1000):
        out.write("%d 1000\n" % (500 + line))
        r = 200 + 14 * line
        for k in range(1000):
            a = 2 * math.pi * k / 1000
            out.write("%.3f %.3f %d\n" % (395000 + r * math.cos(a), 4464280 + r * math.sin(a), 500 + line))
    out.write("0 0\n")
PY
  "$kelcli" -q dbvadxf CURVAS.DBV CURVAS.DXF
fi
cat CURVAS.DXF > /dev/null
k_dxf=$(seconds "$kelcli" -q dxfadbv CURVAS.DXF VUELTA.DBV)
rm -f curvas.csv
o_dxf=$(seconds ogr2ogr -f CSV curvas.csv CURVAS.DXF -lco GEOMETRY=AS_WKT)
k_vertices=$(awk 'NR > 4 && NF == 3 { n++ } END { print n }' VUELTA.DBV)
o_vertices=$(/usr/bin/python3 -c "
import csv, sys
csv.field_size_limit(sys.maxsize)
n = 0
for row in csv.DictReader(open('curvas.csv')):
    n += row['WKT'].count(',') + 1
print(n)")
echo "dxfadbv: $k_vertices vertices; ogr2ogr: $o_vertices vertices"

# 2. The samples on the demo scene.
[ -f ESCENA.IMX ] || "$kelcli" -q demostracion .
if [ ! -f P100K.DBV ]; then
  /usr/bin/python3 - <<'PY'
import random
random.seed(1987)
with open("P100K.DBV", "w") as out, open("p100k.txt", "w") as peer:
    out.write("UTM30N\n380000.000 410720.000\n4449280.000 4480000.000\n30.000 30.000\n")
    for k in range(100000):
        x = 380000 + random.uniform(0.5, 30719.5)
        y = 4449280 + random.uniform(0.5, 30719.5)
        out.write("%d 1\n%.3f %.3f 0\n" % (1 + k % 8, x, y))
        peer.write("%.3f %.3f\n" % (x, y))
    out.write("0 0\n")
PY
fi
for b in 1 2 3 4 5 6 7; do
  printf 'ENVI\nsamples = 1024\nlines = 1024\nbands = 1\nheader offset = 0\nfile type = ENVI Standard\ndata type = 1\ninterleave = bsq\nbyte order = 0\n' > ESCENA$b.hdr
done
gdalbuildvrt -q -separate escena_sep.vrt ESCENA[1-7].RAW
gdal_translate -q -of VRT -a_ullr 380000 4480000 410720 4449280 escena_sep.vrt escena.vrt
cat ESCENA[1-7].RAW > /dev/null
k_smp=$(seconds "$kelcli" -q dbvamuestras P100K.DBV ESCENA.IMX P100K.SMP)
t0=$(date +%s.%N); gdallocationinfo -valonly -geoloc escena.vrt < p100k.txt > p100k.gdal; t1=$(date +%s.%N)
o_smp=$(echo "$t1 - $t0" | bc -l)
k_values=$(awk 'NR > 3 { n += NF - 2 } END { print n }' P100K.SMP)
o_values=$(grep -c . p100k.gdal)
# The values themselves: the SMP rows against GDAL's, seven a point.
/usr/bin/python3 - <<'PY'
smp = [l.split() for l in open("P100K.SMP").read().split("\n")[3:] if l.strip()]
gdal = [l.strip() for l in open("p100k.gdal")]
bad = 0
for k, row in enumerate(smp):
    ours = [int(float(v)) for v in row[1:8]]
    theirs = [int(g) for g in gdal[7 * k:7 * k + 7]]
    bad += ours != theirs
print("dbvamuestras: %d of %d points differ from gdallocationinfo" % (bad, len(smp)))
PY
echo "dbvamuestras: $k_values values; gdallocationinfo: $o_values values"

printf '%-40s %9s %9s %7s\n' operation kelcli peer ratio
printf '%-40s %9.3f %9.3f %7.2f\n' "dxfadbv 1M vertices / ogr2ogr CSV" "$k_dxf" "$o_dxf" "$(echo "$k_dxf / $o_dxf" | bc -l)"
printf '%-40s %9.3f %9.3f %7.2f\n' "dbvamuestras 100k x 7 / gdallocationinfo" "$k_smp" "$o_smp" "$(echo "$k_smp / $o_smp" | bc -l)"
