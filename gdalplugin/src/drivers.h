// The plugin's drivers: KELIMX (raster, IMX images) and KELDBV (vector, DBV files).
#pragma once

#include <string>

#include "gdal_priv.h"

namespace kel::gdal {

// Registers each driver unless a driver of that name is already registered.
void RegisterImxDriver();
void RegisterDbvDriver();

// KELIMX's Create: a new image of BYTE, INTEGER or REAL bands (other types are REAL),
// written in place when the dataset is closed.
GDALDataset* CreateImx(const char* path, int columns, int rows, int bands, GDALDataType type,
                       char** options);

// The absolute path GDAL's file name stands for; KEL's loaders want a directory part.
std::string AbsolutePath(const char* name);

// Reports a KEL error code through CPLError: "<file>: <message>[ (<detail>)]".
void ReportKelError(CPLErr level, int code, const std::string& file);

}  // namespace kel::gdal
