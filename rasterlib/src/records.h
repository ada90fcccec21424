// Internal helpers shared by the sources that manage image records and band files.
#pragma once

#include "kel/image.h"

namespace kel {

// Clears the per-load state flags of an image (open bands are not touched).
void ResetImageState(ImgRecord& img);
// Sets every statistic, eigenvalue and matrix element to 0.
void ClearStatistics(ImgRecord& img);
// Closes band b's file if it is open and clears its flag; false when the close failed.
bool CloseBandFile(ImgRecord& img, int band);

}  // namespace kel
