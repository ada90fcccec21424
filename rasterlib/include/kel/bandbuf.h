// Band files and band buffers: opening and closing a band's raw file, reading one
// pixel, and the memory-bounded buffers through which every raster operation streams
// whole rows of bands (the chunk loop of kel/stream.h).
#pragma once

#include <stdint.h>

#include "kel/image.h"

#ifdef __cplusplus
extern "C" {
#endif

// Band buffers (IniBuf / FreeMemBuf).
typedef struct BufRecord {
  int32_t columns;
  int32_t rows;
  int32_t band_count;
  char data_type[kWordField];
  int32_t chunk_bytes;   // size of each band buffer
  int32_t chunk_pixels;  // pixels per full chunk: a whole number of rows
  int32_t chunk_count;   // number of full chunks
  int32_t last_pixels;   // pixels of the final, partial chunk (possibly 0)
  int32_t whole;         // 1 when one chunk holds the whole band
  int32_t limit_memory;  // 1: bounded by the memory budget; 0: a whole band may be held
  int32_t ready;         // 1 after the buffers were allocated
  unsigned char* data[kBandSlots];  // 1..band_count, chunk_bytes each
} BufRecord;

// Open modes of AbreBan.
#define KEL_MODE_READ 'l'
#define KEL_MODE_WRITE 'e'
#define KEL_MODE_READ_WRITE 'x'

int AbreBan(ImgRecord* img, int band, char mode);
int CierraBan(ImgRecord* img, int band);
int LeePix(ImgRecord* img, int band, int col, int row, float* value);

BufRecord* IniBuf(void);
// Sizes and allocates the buffers with a budget of 10,000,000 bytes (SetByBuf) or of
// 2,500,000 pixels (SetPiBuf) over all bands; 0, 8, 54 or 55.
int SetByBuf(BufRecord* buf, int columns, int rows, int band_count, char* data_type);
int SetPiBuf(BufRecord* buf, int columns, int rows, int band_count, char* data_type);
// Reads a whole band into data[1] of a one-band, whole-image buffer.
int LoadBanBuf(ImgRecord* img, BufRecord* buf, int band);
int GetValBuf(BufRecord* buf, int col, int row, float* value);
int FreeMemBuf(BufRecord* buf);

#ifdef __cplusplus
}
#endif
