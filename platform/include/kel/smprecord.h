// A sample table in memory with its class statistics: the record that clusterlib fills
// from an SMP file and the classifiers read. Plain C, standard layout, so that any library
// can include it without linking the library that owns it.
//
// Indexing, fixed for every reader:
//   rows and values from 0: value m of row r at sample_values[r * value_count + m];
//   classes from 1: class_sizes[k - 1]; class_means[k * KEL_SMP_MAX_VALUES + j];
//   inv_cov and covariance element (i, j) of class k at
//   k * KEL_SMP_MAX_VALUES * KEL_SMP_MAX_VALUES + i * KEL_SMP_MAX_VALUES + j;
//   determinants[k], class_weights[k]. Slot 0 of the per-class arrays is unused.
#pragma once

#include <stdint.h>

#include "kel/paths.h"
#include "kel/progress.h"

// At most 20 classes and 20 values (features) per row: the fixed arrays below.
#define KEL_SMP_MAX_CLASSES 20
#define KEL_SMP_MAX_VALUES 20
#define KEL_SMP_CLASS_SLOTS (KEL_SMP_MAX_CLASSES + 1)
#define KEL_SMP_MATRIX (KEL_SMP_MAX_VALUES * KEL_SMP_MAX_VALUES)
// A word of lines 1 and 2 of a sample file holds at most KEL_SMP_WORD - 1 characters.
#define KEL_SMP_WORD 64

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SmpRecord {
  // Counts of the loaded table: K of line 3, the rows N and the values per row M.
  int32_t class_count;
  int32_t sample_count;
  int32_t value_count;

  // The rows, owned by the record (null while nothing is loaded).
  int32_t* sample_ids;      // the leading integer of each row
  float* sample_values;     // sample_count * value_count
  int32_t* sample_classes;  // the class column of each row

  // Rows of class k (1..K) at k - 1; rows whose class is outside 1..K are counted nowhere.
  int32_t class_sizes[KEL_SMP_MAX_CLASSES];

  // Line 2: the integer and the real number, and both words as written.
  int32_t Delta;
  float Tasa;
  char delta_text[KEL_SMP_WORD];
  char tasa_text[KEL_SMP_WORD];
  // Line 1: the label (or data type) and the sensor.
  char label[KEL_SMP_WORD];
  char sensor[KEL_SMP_WORD];

  // Class statistics (CalcStatSmp, CalcStatFuz), classes from 1.
  float class_means[KEL_SMP_CLASS_SLOTS * KEL_SMP_MAX_VALUES];
  float covariance[KEL_SMP_CLASS_SLOTS * KEL_SMP_MATRIX];
  float inv_cov[KEL_SMP_CLASS_SLOTS * KEL_SMP_MATRIX];
  double determinants[KEL_SMP_CLASS_SLOTS];
  double class_weights[KEL_SMP_CLASS_SLOTS];  // sum of the memberships (members when crisp)

  int32_t loaded;      // 1 once a table is held
  int32_t stats_done;  // 1: crisp statistics; 2: statistics from memberships; 0: none
  KelWnd progress_wnd; // receiver of the progress messages of long operations (may be null)
  int32_t progress;    // last percentage sent
  char path[KEL_PATH_MAX + 1];  // the file the table was loaded from
} SmpRecord;

#ifdef __cplusplus
}
#endif
