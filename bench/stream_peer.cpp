// stream_peer make DIR COLUMNS ROWS BANDS   writes a BYTE image DIR/BIG.IMX
// stream_peer run DIR                       streams every band of DIR/BIG.IMX through the
//                                           chunk loop, summing the pixels of each chunk
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "kel/image.h"
#include "kel/stream.h"

namespace {

// Writes `bands` raw files BIG1.RAW, BIG2.RAW, … into dir, then the header BIG.IMX. Returns 25
// when a band file cannot be opened, 27 when one cannot be closed, and otherwise CreaCab's code.
int Make(const std::string& dir, int columns, int rows, int bands) {
  CabRecord* cab = SetMemCab();
  std::strcpy(cab->version, "1.0");
  std::strcpy(cab->description, "Imagen de prueba de lectura");
  std::strcpy(cab->date, "-");
  std::strcpy(cab->sensor, "SNDEF");
  std::strcpy(cab->data_type, "BYTE");
  cab->columns = columns;
  cab->rows = rows;
  cab->band_count = bands;
  std::strcpy(cab->ref_system, "UTM30N");
  std::strcpy(cab->coord_type, "PLANAS");
  std::strcpy(cab->unit, "METRO");
  cab->min_x = 0;
  cab->max_x = columns;
  cab->min_y = 0;
  cab->max_y = rows;
  // One row buffer is reused for every row of every band, so memory stays at one row whatever the
  // image size.
  std::vector<unsigned char> row(static_cast<std::size_t>(columns));
  for (int b = 1; b <= bands; ++b) {
    const std::string path = dir + "/BIG" + std::to_string(b) + ".RAW";
    // snprintf cuts a path that is too long for the field instead of writing past it.
    std::snprintf(cab->file_names[b], sizeof cab->file_names[b], "%s", path.c_str());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 25;
    for (int r = 0; r < rows; ++r) {
      // Pixel (r, c) of band b holds r*7 + c*b reduced mod 256 by the cast. For example, r = 40, c
      // = 3, b = 2 gives 286, stored as 30, so the bands differ from one another.
      for (int c = 0; c < columns; ++c) row[static_cast<std::size_t>(c)] = static_cast<unsigned char>(r * 7 + c * b);
      std::fwrite(row.data(), 1, row.size(), f);
    }
    if (std::fclose(f) != 0) return 27;
  }
  // The header is written only after every band file has been closed.
  const int code = CreaCab(cab, (dir + "/BIG.IMX").c_str());
  FreeMemCab(cab);
  return code;
}

// Loads DIR/BIG.IMX, streams all of its bands, and prints band 1's byte range. Returns the load
// code or the streaming code.
int Run(const std::string& dir) {
  ImgRecord* img = SetMemImg();
  int code = CargaImg(img, (dir + "/BIG.IMX").c_str());
  if (code == 0) {
    std::vector<int> bands(static_cast<std::size_t>(img->cab->band_count));
    // Band numbers 1..band_count, which is also the order of the in.raw slots.
    std::iota(bands.begin(), bands.end(), 1);
    // The trivial operation: the range of every band, one comparison pair per pixel.
    std::vector<unsigned char> low(bands.size(), 255), high(bands.size(), 0);
    code = kel::StreamBands(*img, bands, {}, [&](const kel::Chunk& in, kel::OutChunk&) {
      for (std::size_t slot = 0; slot < in.raw.size(); ++slot) {
        const unsigned char* p = in.raw[slot];
        // The running minimum and maximum are kept in locals through a chunk and written back
        // afterwards, so each slot's range builds up over all chunks. Starting at 255 and 0 lets
        // the first pixel replace both.
        unsigned char lo = low[slot], hi = high[slot];
        for (std::size_t k = 0; k < in.pixels; ++k) {
          lo = p[k] < lo ? p[k] : lo;
          hi = p[k] > hi ? p[k] : hi;
        }
        low[slot] = lo;
        high[slot] = hi;
      }
      return 0;
    });
    std::printf("band 1 range %d..%d\n", low[0], high[0]);
  }
  FreeMemImg(img);
  return code;
}

}  // namespace

// atoi gives 0 for text that is not a number. Any other argument count or verb prints the usage
// and returns 68.
int main(int argc, char** argv) {
  if (argc == 6 && std::strcmp(argv[1], "make") == 0) {
    return Make(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
  }
  if (argc == 3 && std::strcmp(argv[1], "run") == 0) return Run(argv[2]);
  std::fprintf(stderr, "usage: stream_peer make DIR COLUMNS ROWS BANDS | run DIR\n");
  return 68;
}
