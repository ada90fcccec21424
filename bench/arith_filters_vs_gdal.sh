#!/usr/bin/env bash
# Terrain bands, a band expression and two neighbourhood filters of 4000 x 4000 images:
# kelcli against GDAL on the same bytes, in the same run.
#   - slope, aspect and shading of an INTEGER elevation model: `kelcli pendiente`,
#     `orientacion`, `sombreado` against `gdaldem slope`, `aspect`, `hillshade`;
#   - (A - B) / (A + B) of two BYTE bands to REAL: `kelcli calcula` against `gdal_calc.py`
#     (numpy; the bands are cast to float32 first, as kelcli evaluates in single precision,
#     so both write the same floats, which is checked);
#   - a 3 x 3 convolution: `kelcli filtro` against a VRT KernelFilteredSource written
#     out with gdal_translate (GDAL's own convolution);
#   - a 5 x 5 median: `kelcli mediana` against a VRT Python pixel function (numpy median of
#     the 25 shifted views), GDAL 3.6 having no median filter of its own.
# GDAL reads the IMX band files through ENVI ".hdr" files beside them; every output is a
# raw ENVI file, as kelcli's are. Both read from the page cache after a warm-up; each
# command is timed three times and the medians are compared.
#
# usage: bench/arith_filters_vs_gdal.sh [BUILD_DIR] [WORK_DIR]   (a Release build without sanitizers)
set -euo pipefail
build=${1:-build}
work=${2:-$(mktemp -d)}
kelcli="$build/bin/kelcli"
[ -x "$kelcli" ] || { echo "build $kelcli first (cmake --build $build --target kelcli)"; exit 1; }
for tool in gdaldem gdal_calc.py gdal_translate; do
  command -v $tool > /dev/null || { echo "$tool is missing (apt-get install gdal-bin python3-gdal)"; exit 1; }
done
export KEL_REF_FILE="${KEL_REF_FILE:-$(cd "$(dirname "$0")/.." && pwd)/data/ref/ZEMA.ref}"
work=$(cd "$work" && pwd)
out="$work/out"
mkdir -p "$out"

if [ ! -f "$work/DEM.IMX" ] || [ ! -f "$work/ND.IMX" ]; then
  echo "writing a 4000 x 4000 INTEGER elevation model and a 2-band BYTE image to $work ..."
  /usr/bin/python3 - "$work" <<'PY'
import sys
import numpy as np
work = sys.argv[1]
cols = rows = 4000
cell = 30.0
rng = np.random.default_rng(1987)
y, x = np.mgrid[0:rows, 0:cols].astype(np.float32)

def header(name, kind, bands, description):
    with open(f"{work}/{name}.IMX", "w") as imx:
        imx.write("Version     : 1.0 \nDatos_Imagen :  \nDescripcion : %s \n"
                  "Fecha_Img   : 12/12/2026 \nSensor      : SNDEF \nTipo_Datos  : %s \n"
                  "Columnas    : %d \nFilas       : %d \nNbandas     : %d \n"
                  % (description, kind, cols, rows, bands))
        for b in range(1, bands + 1):
            imx.write("Banda%d      : %s%d\n" % (b, name, b))
        imx.write("Sis_Ref.    : UTM30N \nTipo_Coord. : PLANAS \nUnidad      : METRO \n"
                  "Min.X       :   400000.000 \nMax.X       : %12.3f \n"
                  "Min.Y       :  4400000.000 \nMax.Y       : %12.3f \n"
                  % (400000 + cols * cell, 4400000 + rows * cell))

def envi(path, data_type):
    with open(path, "w") as hdr:
        hdr.write("ENVI\nsamples = %d\nlines = %d\nbands = 1\nheader offset = 0\n"
                  "file type = ENVI Standard\ndata type = %d\ninterleave = bsq\nbyte order = 0\n"
                  "map info = {Arbitrary, 1, 1, 400000, %f, %f, %f}\n"
                  % (cols, rows, data_type, 4400000 + rows * cell, cell, cell))

dem = (900 + 450 * np.sin(x / 310.0) * np.cos(y / 270.0) + 0.08 * x - 0.05 * y
       + rng.normal(0, 2, (rows, cols)))
np.round(dem).astype("<i2").tofile(f"{work}/DEM1.RAW")
envi(f"{work}/DEM1.hdr", 2)
header("DEM", "INTEGER", 1, "Modelo de prueba")
base = (np.sin(x / 97.0) + np.cos(y / 131.0)) * 40.0
for b, (gain, offset) in enumerate([(1.2, 90), (0.5, 40)], start=1):
    band = base * gain + offset + rng.normal(0, 8, (rows, cols))
    np.clip(band, 0, 255).astype(np.uint8).tofile(f"{work}/ND{b}.RAW")
    envi(f"{work}/ND{b}.hdr", 1)
header("ND", "BYTE", 2, "Indice de prueba")
PY
fi

cat > "$work/conv.vrt" <<VRT
<VRTDataset rasterXSize="4000" rasterYSize="4000">
  <VRTRasterBand dataType="Float32" band="1">
    <KernelFilteredSource>
      <SourceFilename relativeToVRT="1">ND1.RAW</SourceFilename><SourceBand>1</SourceBand>
      <Kernel normalized="0"><Size>3</Size><Coefs>-1 -1 -1 -1 8 -1 -1 -1 -1</Coefs></Kernel>
    </KernelFilteredSource>
  </VRTRasterBand>
</VRTDataset>
VRT
cat > "$work/median.vrt" <<VRT
<VRTDataset rasterXSize="4000" rasterYSize="4000">
  <VRTRasterBand dataType="Float32" band="1" subClass="VRTDerivedRasterBand">
    <PixelFunctionType>median5</PixelFunctionType>
    <PixelFunctionLanguage>Python</PixelFunctionLanguage>
    <BufferRadius>2</BufferRadius>
    <PixelFunctionCode><![CDATA[
import numpy as np
def median5(in_ar, out_ar, xoff, yoff, xsize, ysize, raster_xsize, raster_ysize, buf_radius, gt, **kwargs):
    # in_ar and out_ar both carry the 2-pixel margin; GDAL keeps the inner part.
    a = in_ar[0].astype(np.int32)
    h, w = a.shape[0] - 4, a.shape[1] - 4
    views = [a[i:i + h, j:j + w] for i in range(5) for j in range(5)]
    out_ar[2:-2, 2:-2] = np.partition(np.stack(views), 12, axis=0)[12]
]]></PixelFunctionCode>
    <SimpleSource><SourceFilename relativeToVRT="1">ND1.RAW</SourceFilename><SourceBand>1</SourceBand></SimpleSource>
  </VRTRasterBand>
</VRTDataset>
VRT
printf '3\n-1 -1 -1\n-1 8 -1\n-1 -1 -1\n' > "$work/borde.msk"

now() { date +%s.%N; }
time_of() { local t0 t1; t0=$(now); "$@" > /dev/null 2>&1; t1=$(now); awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }'; }
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
# Median of three timed runs of a command (after one untimed run). Earlier outputs are
# removed before every run, outside the timing: replacing a large file that is still in
# the page cache costs more than writing a new one, and would be charged to whoever runs.
clean() { rm -f "$out"/*; }
timed() { local ts=(); clean; "$@" > /dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
          for _ in 1 2 3; do clean; ts+=("$(time_of "$@")"); done; printf '%s\n' "${ts[@]}" | median; }

gdal_terrain() {
  gdaldem slope -q -of ENVI "$work/DEM1.RAW" "$out/g_slope.raw"
  gdaldem aspect -q -of ENVI "$work/DEM1.RAW" "$out/g_aspect.raw"
  gdaldem hillshade -q -of ENVI "$work/DEM1.RAW" "$out/g_shade.raw"
}
kel_terrain() {
  "$kelcli" pendiente "$work/DEM.IMX" 1 "$out/PE.IMX"
  "$kelcli" orientacion "$work/DEM.IMX" 1 "$out/OR.IMX"
  "$kelcli" sombreado "$work/DEM.IMX" 1 "$out/SO.IMX"
}
gdal_ndvi() {
  gdal_calc.py --quiet --overwrite --format=ENVI --type=Float32 -A "$work/ND1.RAW" -B "$work/ND2.RAW" \
    --outfile="$out/g_nd.raw" --calc="(A.astype(numpy.float32)-B)/(A.astype(numpy.float32)+B)"
}
kel_ndvi() { "$kelcli" calcula "$work/ND.IMX" "(A-B)/(A+B)" "$out/NV.IMX"; }
gdal_conv() { gdal_translate -q -of ENVI "$work/conv.vrt" "$out/g_conv.raw"; }
kel_conv() { "$kelcli" filtro "$work/ND.IMX" 1 "$work/borde.msk" "$out/CV.IMX"; }
gdal_median() { GDAL_VRT_ENABLE_PYTHON=YES gdal_translate -q -of ENVI "$work/median.vrt" "$out/g_med.raw"; }
kel_median() { "$kelcli" mediana "$work/ND.IMX" 1 "$out/ME.IMX" --lado 5; }
kel_all_six() { "$kelcli" pendori "$work/DEM.IMX" 1 "$out/PO.IMX"; }

cat "$work"/DEM1.RAW "$work"/ND?.RAW > /dev/null   # warm the page cache
report() { awk -v n="$1" -v g="$2" -v k="$3" -v t="$4" 'BEGIN {
  printf "%-34s gdal %7.3f s   kelcli %7.3f s   ratio %5.2f   (target <= %s)\n", n, g, k, k / g, t }'; }
report "slope + aspect + shading" "$(timed gdal_terrain)" "$(timed kel_terrain)" 1.0
report "(A-B)/(A+B) BYTE -> REAL" "$(timed gdal_ndvi)" "$(timed kel_ndvi)" 0.5
report "3 x 3 convolution" "$(timed gdal_conv)" "$(timed kel_conv)" "-"
report "5 x 5 median" "$(timed gdal_median)" "$(timed kel_median)" "-"
echo "kelcli pendori (all six bands, for reference): $(timed kel_all_six) s"

# The band expression: both wrote the same floats (NaN where A = B = 0).
kel_ndvi > /dev/null; gdal_ndvi > /dev/null 2>&1; kel_terrain > /dev/null; gdal_terrain > /dev/null 2>&1
/usr/bin/python3 - "$out" <<'PY'
import sys
import numpy as np
out = sys.argv[1]
k = np.fromfile(f"{out}/NV1.RAW", "<f4")
g = np.fromfile(f"{out}/g_nd.raw", "<f4")
same = np.array_equal(k, g, equal_nan=True)
print("(A-B)/(A+B): kelcli and gdal_calc.py wrote %s floats" % ("the same" if same else "DIFFERENT"))
s_k = np.fromfile(f"{out}/PE1.RAW", "<f4").reshape(4000, 4000)[1:-1, 1:-1]
s_g = np.fromfile(f"{out}/g_slope.raw", "<f4").reshape(4000, 4000)[1:-1, 1:-1]
print("slope inside the image: largest difference %.5f degrees" % np.abs(s_k - s_g).max())
PY
