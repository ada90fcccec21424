// The chunk loop's throughput on a four-band image held in the page cache.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "kel/image.h"
#include "kel/stream.h"

namespace {

// Builds a temporary image on disk for one benchmark: a header plus one raw file per band, every
// byte set to 3. The directory, and everything written into it, is removed when the object is
// destroyed.
struct BenchImage {
  std::filesystem::path dir;
  std::string header;
  BenchImage(int columns, int rows, int bands, const char* type) {
    // mkdtemp replaces the trailing XXXXXX in place, which is why it is given the mutable buffer
    // of a std::string.
    std::string pattern = (std::filesystem::temp_directory_path() / "kel-bench-XXXXXX").string();
    dir = ::mkdtemp(pattern.data());
    CabRecord* cab = SetMemCab();
    std::strcpy(cab->version, "1.0");
    std::strcpy(cab->date, "-");
    std::strcpy(cab->sensor, "SNDEF");
    std::strcpy(cab->data_type, type);
    cab->columns = columns;
    cab->rows = rows;
    cab->band_count = bands;
    std::strcpy(cab->ref_system, "RNDEF");
    std::strcpy(cab->coord_type, "PLANAS");
    std::strcpy(cab->unit, "PIXEL");
    cab->max_x = columns;
    cab->max_y = rows;
    kel::PixelType t;
    kel::PixelTypeFromName(type, t);
    // One band's bytes are columns × rows × bytes per pixel, e.g. 4000 × 2000 × 1 = 8 000 000 for
    // BYTE. The same buffer is written to every band file.
    std::vector<char> data(static_cast<std::size_t>(columns) * rows * kel::PixelBytes(t), 3);
    for (int b = 1; b <= bands; ++b) {
      const std::string path = (dir / ("B" + std::to_string(b) + ".RAW")).string();
      // file_names is indexed from 1 here, matching band numbers 1..bands.
      std::strcpy(cab->file_names[b], path.c_str());
      std::FILE* f = std::fopen(path.c_str(), "wb");
      std::fwrite(data.data(), 1, data.size(), f);
      std::fclose(f);
    }
    header = (dir / "B.IMX").string();
    CreaCab(cab, header.c_str());
    FreeMemCab(cab);
  }
  ~BenchImage() { std::filesystem::remove_all(dir); }
};

void BM_StreamSum(benchmark::State& state) {
  // The image is created before the timed loop, so writing its files is not measured.
  BenchImage image(4000, 2000, 4, "BYTE");
  ImgRecord* img = SetMemImg();
  CargaImg(img, image.header.c_str());
  const int bands[] = {1, 2, 3, 4};
  for (auto _ : state) {
    uint64_t total = 0;
    // With an empty output list the callback only reads. in.raw holds one pointer per requested
    // band, each with in.pixels values for the current chunk. total starts again at 0 on each
    // iteration.
    kel::StreamBands(*img, bands, {}, [&](const kel::Chunk& in, kel::OutChunk&) {
      for (std::size_t s = 0; s < in.raw.size(); ++s) {
        for (std::size_t k = 0; k < in.pixels; ++k) total += in.raw[s][k];
      }
      return 0;
    });
    // Keeps the summation from being dropped as dead code.
    benchmark::DoNotOptimize(total);
  }
  // Only input is counted: 4000 × 2000 pixels × 4 BYTE bands = 32 000 000 bytes per iteration.
  state.SetBytesProcessed(state.iterations() * 4000LL * 2000 * 4);
  FreeMemImg(img);
}
BENCHMARK(BM_StreamSum)->Unit(benchmark::kMillisecond);

void BM_StreamCopyToReal(benchmark::State& state) {
  BenchImage image(4000, 2000, 2, "BYTE");
  ImgRecord* img = SetMemImg();
  CargaImg(img, image.header.c_str());
  const int bands[] = {1, 2};
  // One REAL output band, written into the image's temporary directory so that it is removed along
  // with the inputs.
  const kel::OutputBand out[] = {{(image.dir / "OUT.RAW").string(), kel::PixelType::kReal}};
  for (auto _ : state) {
    kel::StreamBands(*img, bands, out, [](const kel::Chunk& in, kel::OutChunk& o) {
      // The buffer of output band 0 for this chunk, read as float.
      float* q = o.Data<float>(0);
      for (std::size_t k = 0; k < in.pixels; ++k) q[k] = float(in.raw[0][k]) - float(in.raw[1][k]);
      return 0;
    });
  }
  // Counts 2 input bytes plus 4 output bytes per pixel, i.e. 4000 × 2000 × 6 = 48 000 000 bytes
  // per iteration.
  state.SetBytesProcessed(state.iterations() * 4000LL * 2000 * (2 + 4));
  FreeMemImg(img);
}
BENCHMARK(BM_StreamCopyToReal)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
