// Sample tables, class statistics and clustering: loads SMP files into a SmpRecord
// (kel/smprecord.h), computes the per-class normal models the classifiers use, clusters
// samples and writes derived tables.
//
// Class statistics (CalcStatSmp, CalcStatFuz), in double precision:
//   weight W_k = sum of the memberships of class k (its number of rows when crisp);
//   mean_k = sum w x / W_k; covariance_k = sum w (x - mean)(x - mean)^T / W_k;
//   covariance_k = L L^T by Cholesky; determinant = product of L_ii^2; the inverse from L.
// A class is singular (39) when W_k < M + 1, a value is not finite, or a Cholesky pivot is
// at most 1e-12 times the largest diagonal element of its covariance.
//
// Codes common to every operation: 15 a null path; 16 a file that cannot be opened or an
// output that is an input; 52 a malformed table; 57 no memory for the rows; 58 more than
// 20 values per row (or none where values are needed); 67 more than 20 classes; 69 an
// argument out of range or a record without a table; 70 an output that cannot be written
// whole; 66 when the progress window asked to stop.
#pragma once

#include "kel/smprecord.h"

#ifdef __cplusplus
extern "C" {
#endif

// A new, empty record (null when memory is short).
SmpRecord* IniSmp(void);

// Loads an SMP file; whatever the record held is released first (also when the load then
// fails, which leaves the record empty). K > 20 gives 67, M > 20 gives 58; a class column
// that is not an integer gives 52. Rows whose class is outside 1..K load, but count in no
// class_sizes entry.
int LoadSmp(SmpRecord* smp, const char* path);

// Crisp class statistics from the class column: 69 when the record holds no table, K < 1,
// or a row's class is outside 1..K; 58 when M < 1; 39 for a singular class.
int CalcStatSmp(SmpRecord* smp);

// The same statistics with the memberships of a FUZ file: one row per sample, in the
// table's order, "number, K memberships, class" (the layout the network's training and
// OptiCluPer write); memberships finite and not negative. 52 for a malformed file or a
// number of rows other than the table's.
int CalcStatFuz(SmpRecord* smp, const char* fuz_path);

// Releases the record and everything it holds (a null record is accepted).
int FreeMemSmp(SmpRecord* smp);

// k-means clustering of the input table's values into `classes` (1..19) classes, written
// as a table of the same rows with the classes found. Seeds: the sample nearest the mean
// of all samples, then repeatedly the sample farthest from its nearest seed (the first in
// file order on ties). Each sample goes to its nearest centre (the lower class on ties);
// an empty cluster keeps its centre; at most 100 iterations. Classes are then numbered by
// their first sample in file order.
int ClusterKmeans(const char* in_path, const char* out_path, int classes);

// Optimises the classes of a record that has statistics: every sample goes to the class
// of largest posterior under the normal class models (equal priors; the higher class on
// ties, as the Bayesian classifier decides), the models are recomputed from the new
// classes (a class whose new model is singular keeps its previous one), until no sample
// changes or 100 rounds. Writes the posteriors of the final models as a FUZ file and the
// table with the optimised classes. The record is not changed. 35 without statistics.
int OptiCluPer(SmpRecord* smp, const char* fuz_path, const char* out_path);

// Writes the record's class statistics as a CLU text file. 35 without statistics.
int FileClu(SmpRecord* smp, const char* clu_path);

// The first `components` (1..20, at most M: else 69) principal components of the input
// values: eigenvectors of the values' covariance (divisor N) by decreasing eigenvalue,
// each with its largest element (the first of equal ones) positive; component i of a row
// is the sum of value j times element j of eigenvector i.
int ComPrinSmp(const char* in_path, const char* out_path, int components);

// Writes one row "band, minimum, maximum, class" per class and value (class by class),
// the interval table of the box classifier; a class with no rows gets minimum 1 and
// maximum 0, which contain nothing. Line 3 is "K*M 2 K".
int SmpToSmpinter(SmpRecord* smp, const char* out_path);

#ifdef __cplusplus
}
#endif
