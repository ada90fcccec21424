#!/usr/bin/python3
"""Terrain bands of kelcli against gdaldem on the same heights.

Slope: both use the same 3 x 3 gradient weights, so inside the image (away from the
one-pixel border, where kelcli takes heights outside the image as 0 and gdaldem writes no
value) the two agree to the rounding of the conversion to degrees (kelcli's π is 3.141582).
Aspect: kelcli gives the direction of steepest rise measured from east towards south;
gdaldem gives the azimuth the slope faces (downhill) from north towards east; so
gdaldem = (kelcli + 270) mod 360 wherever the ground is not flat.
Shading: kelcli's shading is the gradient's component towards the south-east limited to
0..1; gdaldem's hillshade is the cosine of the sun's incidence (azimuth 315, altitude 45)
scaled to 1..255. They are different quantities; this prints both on a plane.

usage: terrain_vs_gdaldem.py KELCLI WORK_DIR
"""
import math
import os
import subprocess
import sys

import numpy as np

kelcli, work = sys.argv[1], sys.argv[2]
os.makedirs(work, exist_ok=True)
cols, rows, cell = 60, 40, 10.0


def write_image(name, heights):
    heights.astype("<i2").tofile(f"{work}/{name}1.RAW")
    with open(f"{work}/{name}.IMX", "w") as imx:
        imx.write("Version     : 1.0 \nDatos_Imagen :  \nDescripcion : Alturas \n"
                  "Fecha_Img   : 12/12/2026 \nSensor      : SNDEF \nTipo_Datos  : INTEGER \n"
                  f"Columnas    : {cols} \nFilas       : {rows} \nNbandas     : 1 \n"
                  f"Banda1      : {name}1\n"
                  "Sis_Ref.    : UTM30N \nTipo_Coord. : PLANAS \nUnidad      : METRO \n"
                  f"Min.X       : {400000.0:12.3f} \nMax.X       : {400000.0 + cols * cell:12.3f} \n"
                  f"Min.Y       : {4400000.0:12.3f} \nMax.Y       : {4400000.0 + rows * cell:12.3f} \n")
    with open(f"{work}/{name}.vrt", "w") as vrt:
        vrt.write(f'<VRTDataset rasterXSize="{cols}" rasterYSize="{rows}">\n'
                  f"  <GeoTransform>400000, {cell}, 0, {4400000.0 + rows * cell}, 0, {-cell}</GeoTransform>\n"
                  '  <VRTRasterBand dataType="Int16" band="1" subClass="VRTRawRasterBand">\n'
                  f'    <SourceFilename relativeToVRT="1">{name}1.RAW</SourceFilename>\n'
                  f"    <ImageOffset>0</ImageOffset><PixelOffset>2</PixelOffset>"
                  f"<LineOffset>{2 * cols}</LineOffset><ByteOrder>LSB</ByteOrder>\n"
                  "  </VRTRasterBand>\n</VRTDataset>\n")


def kel_bands(name):
    subprocess.run([kelcli, "pendori", f"{work}/{name}.IMX", "1", f"{work}/{name[:3]}PO.IMX"], check=True)
    return [np.fromfile(f"{work}/{name[:3]}PO{b}.RAW", "<f4").reshape(rows, cols) for b in (1, 2, 3)]


def gdal_band(name, mode):
    out = f"{work}/{name}_{mode}.tif"
    subprocess.run(["gdaldem", mode, "-q", f"{work}/{name}.vrt", out], check=True)
    from osgeo import gdal
    return gdal.Open(out).ReadAsArray().astype(np.float64)


r, c = np.mgrid[0:rows, 0:cols]
x, y = c * cell, (rows - 1 - r) * cell
surfaces = {
    # Rises 0.3 per metre east and 0.2 per metre south.
    "PLANE": np.round(500 + 0.3 * x - 0.2 * y),
    # Hills and valleys: every direction and steepness.
    "HILLS": np.round(800 + 120 * np.sin(x / 90.0) * np.cos(y / 70.0) + 0.05 * x),
}
failures = 0
for name, z in surfaces.items():
    write_image(name, z)
    slope, aspect, shade = kel_bands(name)
    g_slope, g_aspect, g_shade = (gdal_band(name, m) for m in ("slope", "aspect", "hillshade"))
    inner = (slice(1, -1), slice(1, -1))
    d_slope = np.abs(slope[inner] - g_slope[inner]).max()
    sloped = g_aspect[inner] >= 0  # gdaldem marks flat ground with -9999
    diff = (aspect[inner][sloped] + 270.0) % 360.0 - g_aspect[inner][sloped]
    diff = np.abs((diff + 180.0) % 360.0 - 180.0)
    d_aspect = diff.max() if diff.size else 0.0
    print(f"{name}: largest slope difference {d_slope:.5f} deg, "
          f"largest aspect difference {d_aspect:.5f} deg over {diff.size} sloping pixels")
    if name == "PLANE":
        print(f"  plane: kelcli slope {slope[20, 30]:.4f} aspect {aspect[20, 30]:.4f} "
              f"shading {shade[20, 30]:.5f}; gdaldem slope {g_slope[20, 30]:.4f} "
              f"aspect {g_aspect[20, 30]:.4f} hillshade {g_shade[20, 30]:.0f}")
        expected_slope = math.degrees(math.atan(math.hypot(0.3, 0.2))) * math.pi / 3.141582
        if abs(slope[20, 30] - expected_slope) > 1e-3:
            print("  FAIL: plane slope", slope[20, 30], "expected", expected_slope)
            failures += 1
    if d_slope > 2e-3 or d_aspect > 2e-3:
        print("  FAIL: kelcli and gdaldem disagree inside the image")
        failures += 1
sys.exit(1 if failures else 0)
