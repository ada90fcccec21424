/*
 * Helpers shared by the image classifiers: a chunk's bands converted to floats, the list of all
 * bands, and the data type read from the header word. RunDerived streams every band through a
 * chunk function into a derived image and writes its header. It commits the files only after both
 * succeed.
 */
#include "pixels.h"

#include "kel/errors.h"
#include "kel/paths.h"

namespace kel {

void ChunkToFloats(const Chunk& in, std::vector<float>& values) {
  values.resize(in.raw.size() * in.pixels);
  for (std::size_t b = 0; b < in.raw.size(); ++b) {
    ElementsToFloat(in.raw[b], in.type, in.pixels, values.data() + b * in.pixels);
  }
}

std::vector<int> AllBands(const ImgRecord& img) {
  std::vector<int> bands;
  for (int b = 1; b <= img.cab->band_count; ++b) bands.push_back(b);
  return bands;
}

bool ImageType(const ImgRecord& img, PixelType& type) {
  return PixelTypeFromName(FieldText(img.cab->data_type, kWordField), type);
}

int RunDerived(ImgRecord& img, DerivedImage& out, const ChunkFunction& function) {
  OutputFiles& owner = out.files();
  const std::vector<int> bands = AllBands(img);
  if (const int code = StreamBands(img, bands, out.bands(), function, {.owner = &owner})) return code;
  if (const int code = out.WriteHeader(owner)) return code;
  return owner.Commit();
}

}  // namespace kel
