// Saving a window's modified picture as a new one-band BYTE image.
#pragma once

#include <QString>

namespace kel::ui {

class ImageWindow;

// Writes the 8-bit picture of a band window as a one-band BYTE image at `header` (its band
// file is the header's prefix + "1.RAW", its palette prefix + ".pal"), with the window's
// extent and reference system. Never touches the band file the picture came from.
// 0 or an error code; on failure nothing is left behind.
int SavePicture(const ImageWindow& window, const QString& header);

}  // namespace kel::ui
