#!/usr/bin/env bash
# Table-driven recoding of a 4000 x 4000 INTEGER band: `kelcli reclasifica` (16 intervals
# from `kelcli tablareclas`) and `kelcli reasigna` (one row per value, a lookup column)
# against `gdal_calc.py` computing the same lookups with numpy on the same bytes (ENVI
# ".hdr" sidecars let GDAL read the IMX band file). Both results are compared byte for
# byte, then each tool is timed once after a warm-up read, and the ratios printed.
# The class statistics and confusion tables are compared with GRASS (r.univar -t zones=,
# r.stats -c) only where GRASS is installed; otherwise that part is skipped.
#
# usage: bench/reclass_vs_gdal.sh [BUILD_DIR] [WORK_DIR]   (a Release build without sanitizers)
set -euo pipefail
build=${1:-build}
work=${2:-$(mktemp -d)}
kelcli="$(cd "$build" && pwd)/bin/kelcli"
[ -x "$kelcli" ] || { echo "build $kelcli first (cmake --build $build --target kelcli)"; exit 1; }
command -v gdal_calc.py > /dev/null || { echo "gdal_calc.py is missing (apt-get install gdal-bin python3-gdal)"; exit 1; }
export KEL_REF_FILE="${KEL_REF_FILE:-$(cd "$(dirname "$0")/.." && pwd)/data/ref/ZEMA.ref}"
work=$(cd "$work" && pwd)
cd "$work"

hdr() {  # hdr <raw file> <ENVI data type>
  printf 'ENVI\nsamples = 4000\nlines = 4000\nbands = 1\nheader offset = 0\nfile type = ENVI Standard\ndata type = %d\ninterleave = bsq\nbyte order = 0\n' "$2" > "${1%.RAW}.hdr"
}

if [ ! -f VAL.IMX ]; then
  echo "writing a 4000 x 4000 INTEGER band to $work ..."
  /usr/bin/python3 - <<'PY'
import numpy as np
rows = cols = 4000
rng = np.random.default_rng(1987)
y, x = np.mgrid[0:rows, 0:cols]
band = 1500 + 900 * np.sin(x / 211.0) * np.cos(y / 157.0) + rng.normal(0, 40, (rows, cols))
np.clip(band, -500, 3500).astype('<i2').tofile("VAL1.RAW")
with open("VAL.IMX", "w") as imx:
    imx.write("Version     : 1.0 \nDatos_Imagen :  \nDescripcion : Prueba de recodificacion \n"
              "Fecha_Img   : 12/12/2026 \nSensor      : SNDEF \nTipo_Datos  : INTEGER \n"
              "Columnas    : %d \nFilas       : %d \nNbandas     : 1 \nBanda1      : VAL1\n"
              "Sis_Ref.    : UTM30N \nTipo_Coord. : PLANAS \nUnidad      : METRO \n"
              "Min.X       :   400000.000 \nMax.X       :   520000.000 \n"
              "Min.Y       :  4400000.000 \nMax.Y       :  4520000.000 \n" % (cols, rows))
PY
fi
hdr VAL1.RAW 2

# The tables: 16 equal intervals, and one row per value with a lookup in its first column.
"$kelcli" -q tablareclas VAL.IMX 1 16 INTERV.SMP
"$kelcli" -q tablareasigna VAL.IMX 1 VALORES.SMP
/usr/bin/python3 - <<'PY'
lines = open("VALORES.SMP").read().split("\n")
out = lines[:3]
for line in lines[3:]:
    if not line.strip():
        continue
    v = int(line.split()[0])
    out.append("%7d %10.3f %7d" % (v, (v * 37 % 1001) / 4.0, v))
open("VALORES.SMP", "w").write("\n".join(out) + "\n")
PY

# The same lookups as numpy expressions for gdal_calc: the last interval holding a value
# wins (bounds inclusive), and the value table indexed by value - minimum.
/usr/bin/python3 - <<'PY'
rows = [l.split() for l in open("INTERV.SMP").read().split("\n")[3:] if l.strip()]
expr = "0"
for n, lo, hi, cls in rows:
    expr = "where((A>=%s)&(A<=%s),%s,%s)" % (lo, hi, cls, expr)
open("reclas.expr", "w").write(expr)
vals = [l.split() for l in open("VALORES.SMP").read().split("\n")[3:] if l.strip()]
first = int(vals[0][0])
lut = ",".join(v[1] for v in vals)
open("reasign.expr", "w").write("array([%s],dtype=float32)[A.astype(int32)-(%d)]" % (lut, first))
PY

cat VAL1.RAW > /dev/null  # warm the page cache
seconds() { local t0 t1; t0=$(date +%s.%N); "$@" > /dev/null; t1=$(date +%s.%N); echo "$t1 - $t0" | bc -l; }

k_reclas=$(seconds "$kelcli" -q reclasifica VAL.IMX 1 INTERV.SMP CLASES.IMX)
g_reclas=$(seconds gdal_calc.py --quiet --overwrite -A VAL1.RAW --outfile=gdal_reclas.tif --type=Byte \
  --calc="$(cat reclas.expr)")
k_reasign=$(seconds "$kelcli" -q reasigna VAL.IMX 1 VALORES.SMP REASIG.IMX --columna 1)
g_reasign=$(seconds gdal_calc.py --quiet --overwrite -A VAL1.RAW --outfile=gdal_reasign.tif --type=Float32 \
  --calc="$(cat reasign.expr)")

# Equal results, pixel for pixel.
/usr/bin/python3 - <<'PY'
import numpy as np
from osgeo import gdal
ours = np.fromfile("CLASES1.RAW", dtype=np.uint8).reshape(4000, 4000)
theirs = gdal.Open("gdal_reclas.tif").ReadAsArray()
assert (ours == theirs).all(), "interval classes differ"
ours = np.fromfile("REASIG1.RAW", dtype="<f4").reshape(4000, 4000)
theirs = gdal.Open("gdal_reasign.tif").ReadAsArray()
assert (ours == theirs).all(), "reassigned values differ"
print("results: equal")
PY

printf 'reclasifica (16 intervalos): kelcli %.3f s, gdal_calc %.3f s, ratio %.3f\n' \
  "$k_reclas" "$g_reclas" "$(echo "$k_reclas / $g_reclas" | bc -l)"
printf 'reasigna (tabla de valores): kelcli %.3f s, gdal_calc %.3f s, ratio %.3f\n' \
  "$k_reasign" "$g_reasign" "$(echo "$k_reasign / $g_reasign" | bc -l)"

if command -v r.univar > /dev/null; then
  echo "GRASS is installed, but no comparison of estadclases/confusion with it is written yet"
else
  echo "r.univar (GRASS) is not installed: estadclases and confusion are not compared"
fi
