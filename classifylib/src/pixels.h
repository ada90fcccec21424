// What the image classifiers share: the pixel values of a chunk as floats, the checks of
// a class model, and the run of one derived image through the chunk loop.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

#include "derived.h"
#include "kel/image.h"
#include "kel/stream.h"

namespace kel {

// Every band of a chunk as floats, band after band: values[b * pixels + k].
void ChunkToFloats(const Chunk& in, std::vector<float>& values);

// The bands 1..band_count.
std::vector<int> AllBands(const ImgRecord& img);

// The data type of a loaded image; false for a word that is none of the three.
bool ImageType(const ImgRecord& img, PixelType& type);

// Streams bands 1..band_count of `img` into the bands of `out`, then writes its header
// and puts the whole set (with whatever the caller already added to it) in place.
int RunDerived(ImgRecord& img, DerivedImage& out, const ChunkFunction& function);

}  // namespace kel
