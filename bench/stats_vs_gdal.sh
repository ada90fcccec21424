#!/usr/bin/env bash
# All band statistics of a 4-band 4000 x 4000 BYTE image: `kelcli estadisticas` (means,
# deviations, extremes, covariance and correlation matrices, eigen analysis, ".STA"
# report) against `gdalinfo -stats` (minimum, maximum, mean and deviation per band) on the
# same bytes, in the same run. GDAL reads the IMX band files through an ENVI ".hdr" beside
# each of them, gathered in one VRT so that both tools run as one process. Both read from
# the page cache after a warm-up; each is timed seven times and the medians are compared.
# GDAL keeps computed statistics, in ".aux.xml" files and inside the VRT itself: both are
# removed (the VRT written anew) before every GDAL run, so that each run computes them.
#
# usage: bench/stats_vs_gdal.sh [BUILD_DIR] [WORK_DIR]   (a Release build without sanitizers)
set -euo pipefail
build=${1:-build}
work=${2:-$(mktemp -d)}
kelcli="$build/bin/kelcli"
[ -x "$kelcli" ] || { echo "build $kelcli first (cmake --build $build --target kelcli)"; exit 1; }
command -v gdalinfo > /dev/null || { echo "gdalinfo is missing (apt-get install gdal-bin)"; exit 1; }
export KEL_REF_FILE="${KEL_REF_FILE:-$(cd "$(dirname "$0")/.." && pwd)/data/ref/ZEMA.ref}"
work=$(cd "$work" && pwd)

if [ ! -f "$work/STATS.IMX" ]; then
  echo "writing a 4000 x 4000 x 4 BYTE image to $work ..."
  /usr/bin/python3 - "$work" <<'PY'
import sys
import numpy as np
work = sys.argv[1]
cols = rows = 4000
rng = np.random.default_rng(1987)
y, x = np.mgrid[0:rows, 0:cols]
base = (np.sin(x / 97.0) + np.cos(y / 131.0)) * 40.0
for b in range(1, 5):
    band = base * (0.5 + 0.3 * b) + 60 + 20 * b + rng.normal(0, 6 + 2 * b, (rows, cols))
    np.clip(band, 0, 255).astype(np.uint8).tofile(f"{work}/STATS{b}.RAW")
    with open(f"{work}/STATS{b}.hdr", "w") as hdr:
        hdr.write("ENVI\nsamples = %d\nlines = %d\nbands = 1\nheader offset = 0\n"
                  "file type = ENVI Standard\ndata type = 1\ninterleave = bsq\n"
                  "byte order = 0\n" % (cols, rows))
with open(f"{work}/STATS.IMX", "w") as imx:
    imx.write("Version     : 1.0 \nDatos_Imagen :  \nDescripcion : Prueba de estadisticas \n"
              "Fecha_Img   : 12/12/2026 \nSensor      : SNDEF \nTipo_Datos  : BYTE \n"
              "Columnas    : %d \nFilas       : %d \nNbandas     : 4 \n" % (cols, rows))
    for b in range(1, 5):
        imx.write("Banda%d      : STATS%d\n" % (b, b))
    imx.write("Sis_Ref.    : UTM30N \nTipo_Coord. : PLANAS \nUnidad      : METRO \n"
              "Min.X       :   400000.000 \nMax.X       :   520000.000 \n"
              "Min.Y       :  4400000.000 \nMax.Y       :  4520000.000 \n")
PY
fi

# The four bands as one GDAL dataset, without any statistics.
write_vrt() {
  {
    echo '<VRTDataset rasterXSize="4000" rasterYSize="4000">'
    for b in 1 2 3 4; do
      echo "  <VRTRasterBand dataType=\"Byte\" band=\"$b\">"
      echo "    <SimpleSource><SourceFilename relativeToVRT=\"1\">STATS$b.RAW</SourceFilename><SourceBand>1</SourceBand></SimpleSource>"
      echo '  </VRTRasterBand>'
    done
    echo '</VRTDataset>'
  } > "$work/STATS.vrt"
  rm -f "$work"/*.aux.xml
}

now() { date +%s.%N; }
time_of() { local t0 t1; t0=$(now); "$@" > /dev/null 2>&1; t1=$(now); awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }'; }
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
gdal_stats() { gdalinfo -stats "$work/STATS.vrt"; }
kel_stats() { rm -f "$work/STATS.STA"; "$kelcli" --quiet estadisticas "$work/STATS.IMX" --no-mostrar; }

cat "$work"/STATS?.RAW > /dev/null   # warm the page cache
write_vrt
gdal_stats > /dev/null 2>&1
kel_stats > /dev/null
gdal_times=() kel_times=()
for _ in 1 2 3 4 5 6 7; do
  write_vrt   # outside the timed part: a few hundred bytes
  gdal_times+=("$(time_of gdal_stats)")
  kel_times+=("$(time_of kel_stats)")
done
write_vrt
gdal_s=$(printf '%s\n' "${gdal_times[@]}" | median)
kel_s=$(printf '%s\n' "${kel_times[@]}" | median)

# The two tools agree on the means and deviations.
echo "gdalinfo -stats, band 1: $(gdal_stats 2>/dev/null | grep -m1 'Minimum=')"
echo "kelcli .STA, means:     $(sed -n 2p "$work/STATS.STA")"
echo "kelcli .STA, deviations:$(sed -n 5p "$work/STATS.STA")"
awk -v g="$gdal_s" -v k="$kel_s" 'BEGIN {
  printf "gdalinfo -stats       %.3f s\nkelcli estadisticas   %.3f s\nratio (kelcli / gdalinfo) %.2f\n", g, k, k / g }'
