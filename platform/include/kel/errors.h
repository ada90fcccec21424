// The one vocabulary of error codes shared by every KEL library, and the one table of
// messages that both the program and kelcli show for them.
#pragma once

#ifdef __cplusplus
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#endif

// 0 is success; 1-87 have fixed messages; 100-130 read "CONTROL %d"; anything else is
// "Not Reported Error". Codes travel as non-negative ints so that 128-130 keep their value.
enum KelErrorCode {
  kOk = 0,
  kErrOpenHeader = 1,
  kErrVersionField = 2,
  kErrImgDataField = 3,
  kErrDescriptionField = 4,
  kErrDateField = 5,
  kErrSensorField = 6,
  kErrIdTypeField = 7,
  kErrDataTypeField = 8,
  kErrFilesField = 9,
  kErrRawsField = 10,
  kErrBandsNumberField = 11,
  kErrBandField = 12,
  kErrOpenRecFile = 13,
  kErrImgRefSys = 14,
  kErrFileName = 15,
  kErrOpenFile = 16,
  kErrImgCoords = 17,
  kErrCoordsType = 18,
  kErrImgUnit = 19,
  kErrImgUnitType = 20,
  kErrXMin = 21,
  kErrXMax = 22,
  kErrYMin = 23,
  kErrOpenBandRead = 24,
  kErrOpenBandWrite = 25,
  kErrOpenBandRW = 26,
  kErrCloseFile = 27,
  kErrHistogramMemory = 28,
  kErrYMax = 29,
  kErrImgOverflow = 30,
  kErrSearchingBand = 31,
  kErrControlPointsIdent = 32,
  kErrControlPointsNumber = 33,
  kErrControlPointsMemory = 34,
  kErrStatsNotCalculated = 35,
  kErrImgNotLoaded = 36,
  kErrSensorBands = 37,
  kErrBandRange = 38,
  kErrSingularMatrix = 39,
  kErrPolynomDegree = 40,
  kErrShortControlPoints = 41,
  kErrIncorrectBand = 42,
  kErrImgNotTM = 43,
  kErrIncorrectInitialType = 44,
  kErrTypeNotAllowed = 45,
  kErrTransformNotCalculated = 46,
  kErrControlPointsReading = 47,
  kErrTypeConversion = 48,
  kErrEllipsoid = 49,
  kErrProjection = 50,
  kErrReadSysRef = 51,
  kErrReadFileData = 52,
  kErrCalcSysRef = 53,
  kErrBufferMemory = 54,
  kErrBufferSize = 55,
  kErrSysRefMemory = 56,
  kErrSmpMemory = 57,
  kErrCharacteristicsNumber = 58,
  kErrPercent = 59,
  kErrBmpConversion = 60,
  kErrTifConversion = 61,
  kErrWithoutPalette = 62,
  kErrCutWindow = 63,
  kErrBakPropCalc = 64,
  kErrNodeCount = 65,
  kErrInterrupted = 66,
  kErrTooManyClasses = 67,
  kErrBadParameters = 68,
  kErrRange = 69,
  kErrWriteFile = 70,
  kErrBandCount = 71,
  kErrFiducialMarks = 72,
  kErrRaysDivZero = 73,
  kErrRaysParallel = 74,
  kErrRayPlane = 75,
  kErrRaysIntersect = 76,
  kErrDeleteFile = 77,
  kErrDeloneOverflow = 78,
  kErrDelonePointer = 79,
  kErrGeneric = 80,
  kErrOverflow = 81,
  kErrImagesMismatch = 82,
  kErrApplySetDbvForMod = 83,
  kErrApplyTriangulation = 84,
  kErrNoPolygons = 85,
  kErrPointsOnly = 86,
  kErrPointsOutside = 87,
  kErrLastFixed = 87,
  kErrFirstControl = 100,
  kErrLastControl = 130
};

#ifdef __cplusplus
namespace kel {

// The message for a code, letter for letter as the user sees it (without the "ERROR: " prefix).
std::string ErrorText(int code);

// "ERROR: " followed by the message: the text of the error box and of kelcli's diagnostics.
std::string ErrorLine(int code);

// What the last error of this thread was about, in words (the file, the band and its
// valid range, the token of a bad expression, the line of a bad table), so that a front
// end can print it after the code's message. Libraries set it where they return a code
// that the code alone does not explain; front ends take it (which clears it) when they
// report the error, and clear it before they start an operation.
void SetErrorDetail(std::string text);
std::string TakeErrorDetail();
void ClearErrorDetail();

// Runs the body of an exported function so that no exception leaves it: a failed
// allocation (or a size no container can hold) becomes 54, anything else 80.
template <class Body>
int Guarded(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return kErrBufferMemory;
  } catch (const std::length_error&) {
    return kErrBufferMemory;
  } catch (...) {
    return kErrGeneric;
  }
}

}  // namespace kel
#endif
