#!/usr/bin/env bash
# Reading a 1 GiB IMX image (4 BYTE bands of 16384 x 16384) through the KELIMX driver
# against the same bytes as one band-sequential ENVI image: `gdal_translate -of ENVI` of
# each, in the same run, from the page cache after a warm-up; each copy is timed five
# times and the medians are compared (KELIMX / ENVI; the target is at most 1.1).
#
# usage: bench/gdal_plugin_vs_envi.sh [BUILD_DIR] [WORK_DIR]   (a build without sanitizers)
set -euo pipefail
build=${1:-build}
work=${2:-$(mktemp -d)}
plugins="$build/lib/gdalplugins"
[ -f "$plugins/gdal_KELIMX.so" ] || { echo "build $plugins/gdal_KELIMX.so first"; exit 1; }
command -v gdal_translate > /dev/null || { echo "gdal_translate is missing (gdal-bin)"; exit 1; }
export GDAL_DRIVER_PATH=$(cd "$plugins" && pwd)
export KEL_REF_FILE="${KEL_REF_FILE:-$(cd "$(dirname "$0")/.." && pwd)/data/ref/ZEMA.ref}"
export GDAL_PAM_ENABLED=NO
work=$(cd "$work" && pwd)
side=16384

if [ ! -f "$work/BIG.IMX" ]; then
  echo "writing a 1 GiB image ($side x $side x 4 BYTE) to $work ..."
  /usr/bin/python3 - "$work" "$side" <<'PY'
import sys
import numpy as np
work, side = sys.argv[1], int(sys.argv[2])
rng = np.random.default_rng(1987)
with open(f"{work}/BIG.bsq", "wb") as bsq:
    for b in range(1, 5):
        band = rng.integers(0, 256, size=(side, side), dtype=np.uint8)
        band.tofile(f"{work}/BIG{b}.RAW")
        band.tofile(bsq)
with open(f"{work}/BIG.hdr", "w") as hdr:
    hdr.write("ENVI\nsamples = %d\nlines = %d\nbands = 4\nheader offset = 0\n"
              "file type = ENVI Standard\ndata type = 1\ninterleave = bsq\nbyte order = 0\n"
              "map info = {UTM, 1, 1, 400000, 4891520, 30, 30, 30, North, WGS-84}\n"
              % (side, side))
with open(f"{work}/BIG.IMX", "w") as imx:
    imx.write("Version     : 1.0 \nDatos_Imagen :  \nDescripcion : Prueba de lectura \n"
              "Fecha_Img   : 13/12/2026 \nSensor      : SNDEF \nTipo_Datos  : BYTE \n"
              "Columnas    : %d \nFilas       : %d \nNbandas     : 4 \n" % (side, side))
    for b in range(1, 5):
        imx.write("Banda%d      : BIG%d\n" % (b, b))
    imx.write("Sis_Ref.    : UTM30N \nTipo_Coord. : PLANAS \nUnidad      : METRO \n"
              "Min.X       :   400000.000 \nMax.X       :   %.3f \n"
              "Min.Y       :  4400000.000 \nMax.Y       :  %.3f \n"
              % (400000 + 30 * side, 4400000 + 30 * side))
PY
fi

copy() {  # source: seconds of one gdal_translate -of ENVI
  rm -f "$work/out.bin" "$work/out.hdr"
  local start end
  start=$(date +%s.%N)
  gdal_translate -q -of ENVI "$1" "$work/out.bin"
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}
median() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

copy "$work/BIG.IMX" > /dev/null   # warm-up: both sources into the page cache
copy "$work/BIG.bsq" > /dev/null
kel=() envi=()
for _ in 1 2 3 4 5; do
  kel+=("$(copy "$work/BIG.IMX")")
  envi+=("$(copy "$work/BIG.bsq")")
done
kel_median=$(printf '%s\n' "${kel[@]}" | median)
envi_median=$(printf '%s\n' "${envi[@]}" | median)
echo "KELIMX: ${kel[*]} s (median $kel_median)"
echo "ENVI:   ${envi[*]} s (median $envi_median)"
echo "ratio KELIMX / ENVI: $(echo "scale=3; $kel_median / $envi_median" | bc)"
rm -f "$work/out.bin" "$work/out.hdr"
