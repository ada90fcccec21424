// Editing vectors and moving values between DBV files, images and sample files: joining
// records, appending an entity, merging files, snapping to a vertex, and the copiers that
// rewrite a DBV file's heights from identifiers, sample files or an image band.
#pragma once

#include <stdint.h>

#include "kel/vector.h"

#ifdef __cplusplus
extern "C" {
#endif

// c = b's entities followed by a's (c may be a or b): 0, 54.
int UneVec(VecRecord* a, VecRecord* b, VecRecord* c);
// dst = a copy of src: 0, 54.
int CopyVecToVec(VecRecord* src, VecRecord* dst);
// Appends ent to vec as its last entity: 0, 69 (no vertex, kind outside 1..3), 54.
int EntIntroVec(EntRecord* ent, VecRecord* vec);
// Appends file 1's entities after file 2's, replaces file 2 with the result and deletes
// file 1: 0, 69 (both paths name one file), CargaVec/GrabaVec codes, 77.
int ActuVec(const char* path1, const char* path2);
// The vertex nearest to (x, y, z) in 3-D: 0 when within tol, else 80 (the outputs hold
// the nearest vertex all the same; they are left alone when no vertex is nearer than
// 1 000 000).
int SnapPun(VecRecord* vec, double x, double y, double z, double tol, double* X, double* Y,
            double* Z, uint32_t* index);
// Kept for callers of the vector library; does nothing. Always 0.
int SnapSeg(void);

// Copy of a DBV file with each vertex's Z set to its entity's identifier: 0, 16, 52.
int DbvIdToCota(const char* inpath, const char* outpath);
// Copy of a DBV file without the point entities closer than Factor times the mean cell
// size of refpath to any vertex of refpath: 0, 16, 52, 54.
int DbvBorraPun(const char* inpath, const char* refpath, const char* outpath, int32_t Factor);
// Copy of a DBV file whose entities take as Z the value in column Columna (1 .. bands + 1)
// of the sample whose number is their identifier: 0, 16, 52, 57, 69.
int DbvSmpToCota(const char* dbvin, const char* smpin, int32_t Columna, const char* dbvout);
// Modo 0: copy with Z read from an image band under each vertex. Modo 1: copy of the
// point entities that are not local extremes of the band (the copy ends at the first
// entity of more than one vertex). 0, 16, 24, 52, 54, 69, image load codes.
int DbvImxToCota(const char* dbvin, const char* imxpath, int32_t band, const char* dbvout,
                 int32_t Modo);
// Sample file (smpname's band-file prefix + ".SMP") of every band's value under each
// point, the point's identifier as class: 0, 1, 16, 54, 86, 87, load codes.
int DbvImxToSmp(const char* dbvpath, const char* imxpath, const char* smpname);
// Header "<dbv path>.imx" of one void band over the vector's extent and cell size:
// 0, 15, 69, CargaVec and write codes.
int SetImxVoid(const char* dbvpath);

#ifdef __cplusplus
}
#endif
