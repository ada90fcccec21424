// Pictures of the open image: an 8-bit picture per band and a 24-bit colour composite,
// decoded once when a window opens, streaming the band files.
#pragma once

#include <QImage>

#include <memory>

#include "imagewindow.h"
#include "kel/image.h"
#include "pixelprobe.h"

namespace kel::ui {

// The 8-bit picture of band `band` of the loaded image. BYTE values are the colour
// indices; INTEGER and REAL are scaled between the band's minimum and maximum (computed
// once per loaded image); a VOID band is a uniform picture of index 230. The colour table
// is the image's palette when a one-band image has one, else the grey ramp.
// 0 or an error code (66 when the user pressed Cancelar).
int BuildBandPicture(ImgRecord& img, int band, QImage& picture);

// The colour composite of three BYTE bands (0: no band, that colour is 0). 0, 68 for a band
// number outside 0..band_count or none given, 45 for a band that is not BYTE, or the code
// of a failed read.
int BuildCompositePicture(ImgRecord& img, int red, int green, int blue, QImage& picture);

// The grey ramp (i, i, i) of a new window.
QList<QRgb> GreyRamp();

ViewGeometry GeometryOf(const ImgRecord& img);
// Reads the values of the given bands (0 = none) under the cursor.
std::unique_ptr<PixelProbe> ProbeFor(const ImgRecord& img, std::initializer_list<int> bands);

}  // namespace kel::ui
