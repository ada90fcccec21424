// Internal helpers shared by the sources that manage image records and band files.
#pragma once

#include <string>

#include "kel/image.h"

namespace kel {

// Clears the per-load state flags of an image (open bands are not touched).
void ResetImageState(ImgRecord& img);
// Sets every statistic, eigenvalue and matrix element to 0.
void ClearStatistics(ImgRecord& img);
// Closes band b's file if it is open and clears its flag; false when the close failed.
bool CloseBandFile(ImgRecord& img, int band);
// The text of a header about to be written, after the writer's checks: 0 or their code.
int HeaderTextForWriting(CabRecord& cab, const int32_t* void_band, std::string& text);

}  // namespace kel
