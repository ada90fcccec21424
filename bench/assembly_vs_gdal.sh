#!/usr/bin/env bash
# Image assembly and window matching against GDAL and OpenCV, on the same bytes (ENVI
# ".hdr" sidecars let GDAL read the IMX band files):
#   mosaico     16 aligned sheets of 2000 x 2000 BYTE   vs gdal_merge.py -n 0
#   corta       a 6000 x 6000 window of the mosaic       vs gdal_translate -srcwin
#   remuestrea  that window at a third of its size       vs gdalwarp -r near -et 0
#   correlaciona a 4000 x 4000 pair (w 15, hx = hy = 10, g 20) vs a script calling OpenCV's
#               matchTemplate (TM_CCOEFF_NORMED) on the same windows
# Each result is compared (bytes for the images; for the matcher, that every written match
# is the candidate of largest |score| that OpenCV finds for that window), then each tool is
# timed once after a warm-up read, and the ratios printed.
#
# usage: bench/assembly_vs_gdal.sh [BUILD_DIR] [WORK_DIR]   (a Release build without sanitizers)
set -euo pipefail
build=${1:-build}
work=${2:-$(mktemp -d)}
kelcli="$(cd "$build" && pwd)/bin/kelcli"
[ -x "$kelcli" ] || { echo "build $kelcli first (cmake --build $build --target kelcli)"; exit 1; }
command -v gdal_merge.py > /dev/null || { echo "gdal_merge.py is missing (apt-get install gdal-bin python3-gdal)"; exit 1; }
/usr/bin/python3 -c 'import cv2' 2> /dev/null || { echo "OpenCV for Python is missing (apt-get install python3-opencv)"; exit 1; }
export KEL_REF_FILE="${KEL_REF_FILE:-$(cd "$(dirname "$0")/.." && pwd)/data/ref/ZEMA.ref}"
work=$(cd "$work" && pwd)
cd "$work"

hdr() {  # hdr <raw file> <columns> <rows> <min x> <max y> <cell>
  printf 'ENVI\nsamples = %d\nlines = %d\nbands = 1\nheader offset = 0\nfile type = ENVI Standard\ndata type = 1\ninterleave = bsq\nbyte order = 0\nmap info = {Arbitrary, 1, 1, %s, %s, %s, %s}\n' \
    "$2" "$3" "$4" "$5" "$6" "$6" > "${1%.RAW}.hdr"
}

if [ ! -f PAR.IMX ]; then
  echo "writing 16 sheets of 2000 x 2000 BYTE and a 4000 x 4000 pair to $work ..."
  /usr/bin/python3 - <<'PY'
import numpy as np
rng = np.random.default_rng(1987)
def header(name, cols, rows, bands, x0, y0, cell):
    lines = ["Version     : 1.0 ", "Datos_Imagen :  ", "Descripcion : prueba ", "Fecha_Img   : 12/12/2026 ",
             "Sensor      : SNDEF ", "Tipo_Datos  : BYTE ", "Columnas    : %d " % cols, "Filas       : %d " % rows,
             "Nbandas     : %d " % bands]
    lines += ["Banda%d      : %s%d" % (b, name, b) for b in range(1, bands + 1)]
    lines += ["Sis_Ref.    : UTM30N ", "Tipo_Coord. : PLANAS ", "Unidad      : METRO ",
              "Min.X       : %12.3f " % x0, "Max.X       : %12.3f " % (x0 + cols * cell),
              "Min.Y       : %12.3f " % y0, "Max.Y       : %12.3f " % (y0 + rows * cell)]
    open(name + ".IMX", "w").write("\n".join(lines) + "\n")
n = 2000
names = []
for i in range(4):
    for j in range(4):
        name = "H%d%d" % (i, j)
        y, x = np.mgrid[0:n, 0:n]
        v = 128 + 100 * np.sin((x + j * n) / 97.0) * np.cos((y + i * n) / 131.0) + rng.normal(0, 12, (n, n))
        v = np.clip(v, 0, 255).astype(np.uint8)
        v[rng.random((n, n)) < 0.02] = 0
        v.tofile(name + "1.RAW")
        header(name, n, n, 1, 400000 + j * n * 10.0, 4400000 + (3 - i) * n * 10.0, 10.0)
        names.append(name)
open("HOJAS.CAT", "w").write("MOSAICO\n16\n" + "\n".join(names) + "\n")
m = 4000
y, x = np.mgrid[0:m, 0:m]
a = 128 + 60 * np.sin(x / 23.0 + y / 57.0) + 50 * np.cos(y / 19.0 - x / 71.0) + rng.normal(0, 10, (m, m))
a = np.clip(a, 0, 255).astype(np.uint8)
b = np.zeros_like(a)
b[2:, 3:] = a[:-2, :-3]  # 3 columns east, 2 rows south
a.tofile("PAR1.RAW")
b.tofile("PAR2.RAW")
header("PAR", m, m, 2, 400000, 4400000, 10.0)
PY
fi
for i in 0 1 2 3; do for j in 0 1 2 3; do
  hdr "H$i${j}1.RAW" 2000 2000 $((400000 + j * 20000)) $((4400000 + (4 - i) * 20000)) 10
done; done

cat ./*.RAW > /dev/null  # warm the page cache
seconds() { local t0 t1; t0=$(date +%s.%N); "$@" > /dev/null; t1=$(date +%s.%N); echo "$t1 - $t0" | bc -l; }
same() { cmp -s "$1" "$2" && echo "equal" || { echo "DIFFERENT: $1 $2"; exit 1; }; }

sheets=$(for i in 0 1 2 3; do for j in 0 1 2 3; do printf 'H%d%d1.RAW ' $i $j; done; done)
k_mosaic=$(seconds "$kelcli" -q mosaico HOJAS.CAT)
g_mosaic=$(seconds gdal_merge.py -q -of ENVI -n 0 -o g_mosaic.bin $sheets)
echo "mosaico: $(same MOSAICO.raw g_mosaic.bin)"
hdr MOSAICO.raw 8000 8000 400000 4480000 10

printf 'Version     : 1.0 \nDatos_Imagen :  \nDescripcion : mosaico \nFecha_Img   : 12/12/2026 \nSensor      : SNDEF \nTipo_Datos  : BYTE \nColumnas    : 8000 \nFilas       : 8000 \nNbandas     : 1 \nBanda1      : MOSAICO\nSis_Ref.    : UTM30N \nTipo_Coord. : PLANAS \nUnidad      : METRO \nMin.X       :   400000.000 \nMax.X       :   480000.000 \nMin.Y       :  4400000.000 \nMax.Y       :  4480000.000 \n' > MOS.IMX
k_cut=$(seconds "$kelcli" -q corta MOS.IMX 1000 7000 1000 7000 CORTE.IMX)
g_cut=$(seconds gdal_translate -q -of ENVI -srcwin 1000 1000 6000 6000 MOSAICO.raw g_cut.bin)
echo "corta: $(same CORTE1.RAW g_cut.bin)"
# 410000..470000 x 4410000..4470000 (the same window) to 2000 x 2000 cells of 30.
k_res=$(seconds "$kelcli" -q remuestrea MOS.IMX 410000 470000 4410000 4470000 2000 2000 REM.IMX)
g_res=$(seconds gdalwarp -q -overwrite -of ENVI -r near -et 0 -te 410000 4410000 470000 4470000 -ts 2000 2000 MOSAICO.raw g_res.bin)
echo "remuestrea: $(same REM1.RAW g_res.bin)"

k_match=$(seconds "$kelcli" -q correlaciona PAR.IMX 1 2 MATCH.DBV --ventana 15 --hx 10 --hy 10 --paso 20 --contraste 10 --correlacion 0.5)
cat > opencv_match.py <<'PY'
# The matcher's grid and windows with OpenCV: for every grid point, the 15 x 15 window of
# band 1 (offset 7) searched in band 2 over +-10 columns and rows; the best |score|.
import sys
import cv2
import numpy as np
m, w, h, g = 4000, 15, 10, 20
a = np.fromfile("PAR1.RAW", dtype=np.uint8).reshape(m, m)
b = np.fromfile("PAR2.RAW", dtype=np.uint8).reshape(m, m)
M = max(w, g)
best = {}
for r in range(M, m - M + 1, g):
    for c in range(2 * M, m - M + 1, g):
        t = a[r - w // 2:r - w // 2 + w, c - w // 2:c - w // 2 + w]
        s = b[r - h - w // 2:r + h - w // 2 + w, c - h - w // 2:c + h - w // 2 + w]
        score = np.abs(cv2.matchTemplate(s, t, cv2.TM_CCOEFF_NORMED))
        j, i = np.unravel_index(np.argmax(score), score.shape)
        best[(c, r)] = (i - h, j - h, float(score[j, i]))
if len(sys.argv) > 1:
    import re
    text = open(sys.argv[1]).read().split("\n")[4:]
    checked = agree = 0
    k = 0
    while k + 2 < len(text) and text[k].split() == ["1", "2"]:
        x0, y0 = map(float, text[k + 1].split()[:2])
        x1, y1 = map(float, text[k + 2].split()[:2])
        c, r = round((x0 - 400000) / 10), round(m - (y0 - 4400000) / 10)
        di, dj = round((x1 - x0) / 10), round((y0 - y1) / 10)
        checked += 1
        agree += best[(c, r)][:2] == (di, dj)
        k += 3
    print("correlaciona: %d matches, %d the same as OpenCV's best |score|" % (checked, agree))
PY
o_match=$(seconds /usr/bin/python3 opencv_match.py)
/usr/bin/python3 opencv_match.py MATCH.DBV

ratio() { echo "$1 / $2" | bc -l; }
printf 'mosaico (16 x 2000^2): kelcli %.3f s, gdal_merge.py %.3f s, ratio %.3f\n' "$k_mosaic" "$g_mosaic" "$(ratio "$k_mosaic" "$g_mosaic")"
printf 'corta (6000^2 of 8000^2): kelcli %.3f s, gdal_translate %.3f s, ratio %.3f\n' "$k_cut" "$g_cut" "$(ratio "$k_cut" "$g_cut")"
printf 'remuestrea (6000^2 to 2000^2): kelcli %.3f s, gdalwarp %.3f s, ratio %.3f\n' "$k_res" "$g_res" "$(ratio "$k_res" "$g_res")"
printf 'correlaciona (4000^2, w 15, h 10, g 20): kelcli %.3f s, OpenCV %.3f s, ratio %.3f\n' "$k_match" "$o_match" "$(ratio "$k_match" "$o_match")"
