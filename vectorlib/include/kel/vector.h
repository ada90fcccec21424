// Vectors: the DBV file and its records.
//
// A DBV file is text: a reference-system name, the extent and cell size of the image grid
// the vectors belong to, then entities, each an identifier and a run of X Y Z vertices,
// ended by the pair "0 0". In memory a file is one VecRecord; an entity being digitised
// is one EntRecord until it is appended to a VecRecord.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include "kel/errors.h"
#include "kel/paths.h"
#include "kel/progress.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  kVecRefField = 20,  // SisRef: at most 19 characters
  kTipoPunto = 1,     // one vertex
  kTipoLinea = 2,     // open: first and last vertex differ by 0.001 or more on some axis
  kTipoPoligono = 3   // closed: the first vertex repeated as the last
};

// One vector file in memory (SetMemVec / FreeMemVec). The record owns its seven arrays,
// blocks of the C heap (malloc) that FreeMemVec releases with free.
typedef struct VecRecord {
  char NomFile[KEL_PATH_MAX + 1];  // the file it was loaded from; four blanks after IniVec
  FILE* File;                      // only while CargaVec reads; null otherwise
  uint32_t NumEnt;                 // entities
  uint32_t NumPol;                 // of kind 3
  int32_t NumLin;                  // of kind 2
  int32_t NumPun;                  // of kind 1
  uint32_t NumCoor;                // vertices of all entities
  uint32_t* Id;                    // NumEnt identifiers (a negative code is stored modulo 2^32)
  uint32_t* NumPunEnt;             // NumEnt vertex counts
  uint32_t* IniEnt;                // NumEnt first-vertex indices
  int16_t* Tipo;                   // NumEnt kinds
  double* X;                       // NumCoor each
  double* Y;
  double* Z;
  double MinX, MaxX;               // the grid the vectors belong to
  double MinY, MaxY;
  double ResX, ResY;               // its cell size (1.0 for vectors of no image)
  char SisRef[kVecRefField];       // "RNDEF": undefined
  int32_t Progreso;                // last percentage reported by a long operation
  KelWnd HWndProg;                 // receives its progress messages; set by the caller
} VecRecord;

// One entity under construction (SetMemEnt / FreeMemEnt).
typedef struct EntRecord {
  uint32_t Id;
  uint32_t NumPun;     // vertices held, at most Capacidad
  int32_t Tipo;        // 1, 2 or 3, chosen by the caller
  double* X;
  double* Y;
  double* Z;
  uint32_t Capacidad;  // room in X, Y and Z, fixed at allocation
} EntRecord;

// An empty record (no arrays, every counter 0), or null when memory is short.
VecRecord* SetMemVec(void);
// Releases the record's arrays and leaves it empty; the record itself stays allocated.
// A null record is left alone. Always 0.
int FreeMemVec(VecRecord* vec);
// Releases a record made by SetMemVec together with its arrays.
void DeleteVec(VecRecord* vec);

// An entity with room for n vertices, or null when memory is short.
EntRecord* SetMemEnt(uint32_t n);
// Releases the coordinate arrays; the record stays allocated. Always 0.
int FreeMemEnt(EntRecord* ent);
// Releases a record made by SetMemEnt together with its arrays.
void DeleteEnt(EntRecord* ent);

// Makes vec an empty vector over an image's grid (its arrays are released first).
int IniVec(VecRecord* vec, double MinX, double MaxX, double MinY, double MaxY, double ResX,
           double ResY);

// Loads a DBV file: 0, 15 (name), 16 (open), 52 (malformed), 54 (memory). A failed load
// leaves the record as it was.
int CargaVec(VecRecord* vec, const char* path);

// Writes vec as a DBV file, replacing any file of that name only when the whole file is
// written: 0, 15, 16, 70 (write) or 27 (close).
int GrabaVec(VecRecord* vec, const char* path);

#ifdef __cplusplus
}
#endif
