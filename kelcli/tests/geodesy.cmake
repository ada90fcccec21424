# kelcli project, fit and refs end to end: converted lines, kept comments and extra
# columns, points that cannot be converted, unreadable lines, the fit report.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

# Geographic WGS84 to UTM 30 N on WGS84 (no datum shift); comments, blank lines and the
# columns after the coordinates pass through.
file(WRITE ${WORK}/in.txt "# puntos\n-2 40 vertice_1\n\n-3 0\n")
run(0 project GEO_WGS84 WGS84_UTM30N --input ${WORK}/in.txt --output ${WORK}/out.txt)
file(READ ${WORK}/out.txt got)
set(want "# puntos\n585360.462 4428236.060 vertice_1\n\n500000.000 0.000\n")
if(NOT got STREQUAL want)
  message(FATAL_ERROR "project output:\n${got}\nexpected:\n${want}")
endif()

# The built-in zone's worked example, back to geographic on the same datum.
file(WRITE ${WORK}/utm.txt "585364.32 4428311.99\n")
run(0 project UTM30N GEO_ED50 --input ${WORK}/utm.txt)
if(NOT out MATCHES "^-2\\.000000025 40\\.000000012")
  message(FATAL_ERROR "UTM30N to GEO_ED50: ${out}")
endif()

# A point outside the geographic range is marked and reported; the others convert.
file(WRITE ${WORK}/bad.txt "200 10\n-2 40\n")
run(52 project GEO_WGS84 WGS84_UTM30N --input ${WORK}/bad.txt)
if(NOT out MATCHES "^\\* \\*\n585360\\.462")
  message(FATAL_ERROR "marked point: ${out}")
endif()

# An unreadable line stops the run and leaves no output file.
file(WRITE ${WORK}/words.txt "-2 40\nx y\n")
run(52 project GEO_WGS84 WGS84_UTM30N --input ${WORK}/words.txt --output ${WORK}/w.txt)
if(EXISTS ${WORK}/w.txt)
  message(FATAL_ERROR "a failed run left its output")
endif()
run(51 project GEO_WGS84 NOWHERE --input ${WORK}/in.txt)

# Reference systems listed from the configured file.
run(0 refs)
if(NOT out MATCHES "ETRS89_LCC +LAMBERT_CONFORMAL_CONIC +GRS1980")
  message(FATAL_ERROR "refs: ${out}")
endif()

# A degree-1 fit and its report beside the control points.
file(WRITE ${WORK}/PTS.REC "Sis_Ref. : UTM30N\nTipo_coord : PLANAS\nUnidad : METRO\nNpuntos : 4\n1 10 20 380300 4480600\n2 110 20 383300 4480600\n3 10 120 380300 4477600\n4 110 120.5 383300 4477600\n")
run(0 fit ${WORK}/PTS.REC --grado 1)
if(NOT EXISTS ${WORK}/PTS.FIT OR NOT out MATCHES "Emc: 0\\.125")
  message(FATAL_ERROR "fit: ${out}")
endif()
run(41 fit ${WORK}/PTS.REC --grado 2)
file(REMOVE_RECURSE ${WORK})
