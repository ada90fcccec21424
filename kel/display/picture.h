// Pictures of bands: an 8-bit QImage per band, decoded once when a window opens.
#pragma once

#include <QImage>

#include "kel/image.h"

namespace kel::ui {

// Builds the 8-bit picture of band `band` of the loaded image, streaming the band file.
// BYTE values are the colour indices; INTEGER and REAL are scaled between the band's
// minimum and maximum; a VOID band is a uniform picture of index 230. 0 or an error code
// (66 when the user pressed Cancelar).
int BuildBandPicture(ImgRecord& img, int band, QImage& picture);

// The grey ramp (i, i, i) of a new window.
QList<QRgb> GreyRamp();

}  // namespace kel::ui
