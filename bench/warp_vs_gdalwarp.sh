#!/usr/bin/env bash
# Rectification and reprojection of a 4-band 4000 x 4000 BYTE image: kelcli against
# gdalwarp on the same bytes, in the same run.
#   - `kelcli rectifica` with a degree-2 fit of 20 control points against `gdalwarp -order 2
#     -r near -et 0` with the same points as GCPs and the same output grid (-te, -ts);
#   - `kelcli reproyecta` UTM30N -> UTM31N against `gdalwarp -s_srs -t_srs -r near -et 0`
#     on the same grid (International 1924 with the ED50 offsets on both sides: no shift).
# GDAL reads the IMX band files through ENVI ".hdr" files beside them, stacked by a VRT;
# every output is a raw ENVI file, as kelcli's are. Each command is timed three times
# after a warm-up and the medians are compared; the share of pixels that differ is printed
# (the zone change uses this system's transverse Mercator series, GDAL PROJ's exact one).
#
# usage: bench/warp_vs_gdalwarp.sh [BUILD_DIR] [WORK_DIR]   (a Release build without sanitizers)
set -euo pipefail
build=${1:-build}
work=${2:-$(mktemp -d)}
kelcli="$build/bin/kelcli"
[ -x "$kelcli" ] || { echo "build $kelcli first (cmake --build $build --target kelcli)"; exit 1; }
for tool in gdalwarp gdal_translate gdalbuildvrt; do
  command -v $tool > /dev/null || { echo "$tool is missing (apt-get install gdal-bin)"; exit 1; }
done
export KEL_REF_FILE="${KEL_REF_FILE:-$(cd "$(dirname "$0")/.." && pwd)/data/ref/ZEMA.ref}"
kelcli=$(cd "$(dirname "$kelcli")" && pwd)/kelcli
work=$(cd "$work" && pwd)
cd "$work"
n=${N:-4000}

# Two images of the same bytes: PIX.IMX in pixel coordinates (x right, y up), UTM.IMX on a
# UTM30N grid of 30 m cells; each band has an ENVI header for GDAL.
if [ ! -f PIX.IMX ]; then
  echo "writing 4 bands of $n x $n bytes to $work ..."
  /usr/bin/python3 - $n <<'PY'
import sys
n = int(sys.argv[1])
for b in range(1, 5):
    with open(f"IMG{b}.RAW", "wb") as f:
        for r in range(n):
            f.write(bytes(((c * (b + 2) + r * 3 + (c * r) // 97) % 251 + 1) for c in range(n)))
def header(name, ref, coord, unit, x0, x1, y0, y1):
    bands = "".join(f"Banda{b}      : IMG{b}\n" for b in range(1, 5))
    return (f"Version     : 1.0 \nDatos_Imagen :  \nDescripcion : bench \nFecha_Img   : 12/12/2026 \n"
            f"Sensor      : SNDEF \nTipo_Datos  : BYTE \nColumnas    : {n} \nFilas       : {n} \n"
            f"Nbandas     : 4 \n{bands}Sis_Ref.    : {ref} \nTipo_Coord. : {coord} \nUnidad      : {unit} \n"
            f"Min.X       : {x0:12.3f} \nMax.X       : {x1:12.3f} \nMin.Y       : {y0:12.3f} \nMax.Y       : {y1:12.3f} \n")
open("PIX.IMX", "w").write(header("PIX", "RNDEF", "CNDEF", "PIXEL", 0, n, 0, n))
open("UTM.IMX", "w").write(header("UTM", "UTM30N", "PLANAS", "METRO", 640000, 640000 + 30 * n, 4400000, 4400000 + 30 * n))
for b in range(1, 5):
    open(f"IMG{b}.hdr", "w").write(f"ENVI\nsamples = {n}\nlines = {n}\nbands = 1\nheader offset = 0\n"
                                   "file type = ENVI Standard\ndata type = 1\ninterleave = bsq\nbyte order = 0\n")
# 20 control points of a turned, slightly bent grid: u, v (y up) -> X, Y.
import math
t = math.radians(8)
lines = []
gcps = []
k = 0
for fv in (0.1, 0.37, 0.63, 0.9):
    for fu in (0.08, 0.3, 0.52, 0.74, 0.96):
        k += 1
        u, v = fu * n + 0.25, fv * n + 0.25
        X = 500000 + 30 * (u * math.cos(t) - v * math.sin(t)) + 2e-4 * u * u
        Y = 4400000 + 30 * (u * math.sin(t) + v * math.cos(t)) + 1e-4 * u * v
        lines.append(f"{k} {u:.3f} {v:.3f} {X:.3f} {Y:.3f}\n")
        gcps += ["-gcp", f"{u:.3f}", f"{n - v:.3f}", f"{X:.3f}", f"{Y:.3f}"]
open("PIX.REC", "w").write("Sis_Ref. : UTM30N\nTipo_coord : PLANAS\nUnidad : METRO\nNpuntos : 20\n" + "".join(lines))
open("gcps.txt", "w").write(" ".join(gcps))
PY
  gdalbuildvrt -q -separate IMG.vrt IMG1.RAW IMG2.RAW IMG3.RAW IMG4.RAW
  gdal_translate -q -of VRT $(cat gcps.txt) -a_srs "+proj=utm +zone=30 +ellps=intl +towgs84=-86,-98,-119 +units=m" IMG.vrt GCP.vrt
  gdal_translate -q -of VRT -a_srs "+proj=utm +zone=30 +ellps=intl +towgs84=-86,-98,-119 +units=m" \
    -a_ullr 640000 $((4400000 + 30 * n)) $((640000 + 30 * n)) 4400000 IMG.vrt UTM.vrt
fi

median3() {  # the median of three timings of a command, in seconds
  local times=()
  for _ in 1 2 3; do
    local start end
    start=$(date +%s.%N); "$@" > /dev/null 2>&1; end=$(date +%s.%N)
    times+=("$(echo "$end - $start" | bc)")
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n 2p
}
grid() {  # -te and -ts of a kelcli output header
  awk -F: '/Columnas/{c=$2}/Filas/{r=$2}/Min.X/{a=$2}/Max.X/{b=$2}/Min.Y/{d=$2}/Max.Y/{e=$2}
           END{gsub(/ /,"",c);gsub(/ /,"",r);printf "-te %s %s %s %s -ts %s %s", a+0, d+0, b+0, e+0, c, r}' "$1"
}
differing() {  # share of differing bytes between kelcli's bands and gdalwarp's BSQ file
  /usr/bin/python3 - "$@" <<'PY'
import sys
prefix, gdal = sys.argv[1], sys.argv[2]
g = open(gdal, "rb").read()
size = len(g) // 4
diff = 0
for b in range(4):
    k = open(f"{prefix}{b + 1}.RAW", "rb").read()
    h = g[b * size:(b + 1) * size]
    if k != h:
        diff += sum(1 for x, y in zip(k, h) if x != y)
print(f"{diff / (4 * size) * 100:.3f} % of pixels differ")
PY
}

"$kelcli" -q rectifica PIX.IMX PIX.REC RECT.IMX --grado 2 > /dev/null
args=$(grid RECT.IMX)
warp_rect() { gdalwarp -q -overwrite -order 2 -r near -et 0 $args -of ENVI -ot Byte GCP.vrt GRECT.raw; }
kel_rect() { "$kelcli" -q rectifica PIX.IMX PIX.REC RECT.IMX --grado 2; }
warp_rect
k=$(median3 kel_rect); g=$(median3 warp_rect)
echo "rectify, degree 2:  kelcli ${k}s  gdalwarp ${g}s  ratio $(echo "scale=2; $k / $g" | bc)  ($(differing RECT GRECT.raw))"

"$kelcli" -q reproyecta UTM.IMX UTM31N U31.IMX > /dev/null
args=$(grid U31.IMX)
warp_proj() { gdalwarp -q -overwrite -t_srs "+proj=utm +zone=31 +ellps=intl +towgs84=-86,-98,-119 +units=m" -r near -et 0 $args -of ENVI -ot Byte UTM.vrt GU31.raw; }
kel_proj() { "$kelcli" -q reproyecta UTM.IMX UTM31N U31.IMX; }
warp_proj
k=$(median3 kel_proj); g=$(median3 warp_proj)
echo "reproject 30N->31N: kelcli ${k}s  gdalwarp ${g}s  ratio $(echo "scale=2; $k / $g" | bc)  ($(differing U31 GU31.raw))"
