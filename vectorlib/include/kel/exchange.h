// Exchange formats of vector files: DXF drawings (written and read), X-Y-Z text lists, the
// IDRISI ".dvc"/".vec" pair, the DirectX text mesh read by the 3-D viewer, and the control
// points of a flight file or a REC file built from two point files.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// DXF of a DBV file; layers by identifier (1), by kind (2), or 3DFACEs of the polygons
// (3): 0, 15, 16, 69, CargaVec codes, write codes.
int VectoDxf(const char* dbvpath, const char* dxfpath, int32_t CapaModo);
// DBV of the POINT, LINE, 3DLINE, POLYLINE and LWPOLYLINE entities of a DXF file:
// 0, 16, 52, 100 (a section does not start as expected), write codes.
int DxftoVec(const char* dxfpath, const char* dbvpath);
// DBV of one point per 10/20/30 triple after the HEADER section: 0, 16, 52, write codes.
int DxftoVecPun(const char* dxfpath, const char* dbvpath);
// "1 X Y Z" list of the same triples: 0, 16, 52, write codes.
int DxftoIdXYZ(const char* dxfpath, const char* txtpath);

// X Y Z list of every vertex: 0, 15, CargaVec codes, 16, write codes.
int DbvtoXyz(const char* dbvpath, const char* txtpath);
// DBV of points from an "identifier X Y Z" list: 0, 15, 16, 52, write codes.
int XyztoDbv(const char* txtpath, const char* dbvpath);
// IDRISI ".dvc" documentation and ".vec" data of the entities of kind TipoEnt, identified
// by Id (ModoId 0) or by the rounded Z of their first vertex (1): 0, 15, 16, 69, load codes.
int DbvtoDvc(const char* dbvpath, const char* dvcpath, int32_t ModoId, int32_t TipoEnt);
// DBV beside a ".dvc" file from its ".vec" data: 0, 15, 16, 52, 54, write codes.
int DvctoDbv(const char* dvcpath);

// DirectX text mesh of the triangulated vertices, centred, heights times FactorZ:
// 0, 69 (no vertex), 78, 54, load and write codes.
int DbvToXfile(const char* dbvpath, const char* xpath, double FactorZ);
// Control points of photo Fotograma of strip Pasada: photo coordinates from photodbv,
// terrain coordinates from terraindbv (points matched by identifier), the photograph
// oriented and the flight file rewritten: 0, 16, 33, 45, orientation and flight codes.
int DbvtoFly(const char* photodbv, const char* terraindbv, int32_t Pasada, int32_t Fotograma,
             const char* flypath);
// REC control-point file of the points of dbvA and dbvB with equal identifiers:
// 0, 16, 33, 45, load and write codes.
int DbvtoRec(const char* dbvA, const char* dbvB, const char* recpath);

#ifdef __cplusplus
}
#endif
