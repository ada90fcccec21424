# kelcli project, fit and refs end to end: converted lines, kept comments and extra
# columns, points that cannot be converted, unreadable lines, the fit report.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

# Geographic WGS84 to UTM 30 N on WGS84 (no datum shift); comments, blank lines and the
# columns after the coordinates pass through.
file(WRITE ${WORK}/in.txt "# puntos\n-2 40 vertice_1\n\n-3 0\n")
run_listed(project GEO_WGS84 WGS84_UTM30N --input ${WORK}/in.txt --output ${WORK}/out.txt)
file(READ ${WORK}/out.txt got)
set(want "# puntos\n585360.462 4428236.060 vertice_1\n\n500000.000 0.000\n")
if(NOT got STREQUAL want)
  message(FATAL_ERROR "project output:\n${got}\nexpected:\n${want}")
endif()

# The built-in zone's worked example, back to geographic on the same datum.
file(WRITE ${WORK}/utm.txt "585364.32 4428311.99\n")
run_listed(project UTM30N GEO_ED50 --input ${WORK}/utm.txt)
if(NOT out MATCHES "^-2\\.000000025 40\\.000000012")
  message(FATAL_ERROR "UTM30N to GEO_ED50: ${out}")
endif()

# A point outside the geographic range is marked and reported; the others convert.
file(WRITE ${WORK}/bad.txt "200 10\n-2 40\n")
run(52 project GEO_WGS84 WGS84_UTM30N --input ${WORK}/bad.txt)
if(NOT out MATCHES "^\\* \\*\n585360\\.462" OR
   NOT err MATCHES "\\(codigo 52\\): 1 puntos sin convertir \\(escritos \\* \\*\\), el primero en la linea 1")
  message(FATAL_ERROR "marked point: ${out}\n${err}")
endif()

# An unreadable line stops the run and leaves no output file, nor a temporary one, and
# an output already there stays as it was.
file(WRITE ${WORK}/words.txt "-2 40\nx y\n")
run(52 project GEO_WGS84 WGS84_UTM30N --input ${WORK}/words.txt --output ${WORK}/w.txt)
file(WRITE ${WORK}/kept.txt "old\n")
run(52 proyecta GEO_WGS84 WGS84_UTM30N --input ${WORK}/words.txt --output ${WORK}/kept.txt)
file(READ ${WORK}/kept.txt kept)
file(GLOB temporaries ${WORK}/.kel-*)
if(EXISTS ${WORK}/w.txt OR NOT kept STREQUAL "old\n" OR temporaries)
  message(FATAL_ERROR "a failed run left or changed files: ${temporaries}")
endif()

# Line by line: CR LF ends, a last line without its end, a comment line far longer than
# any read block, and an empty file.
string(REPEAT "#123456789" 200000 long_comment)
file(WRITE ${WORK}/crlf.txt "# a\r\n-2 40 v\r\n\n${long_comment}\n-3 0")
run_listed(proyecta GEO_WGS84 WGS84_UTM30N --input ${WORK}/crlf.txt --output ${WORK}/crlf-out.txt)
file(READ ${WORK}/crlf-out.txt got)
if(NOT got STREQUAL "# a\n585360.462 4428236.060 v\n\n${long_comment}\n500000.000 0.000\n")
  message(FATAL_ERROR "line by line conversion differs")
endif()
file(WRITE ${WORK}/empty.txt "")
run_listed(proyecta GEO_WGS84 WGS84_UTM30N --input ${WORK}/empty.txt --output ${WORK}/empty-out.txt)
file(SIZE ${WORK}/empty-out.txt size)
if(NOT size EQUAL 0 OR NOT out MATCHES "empty-out.txt +0 bytes")
  message(FATAL_ERROR "empty input: ${size} bytes\n${out}")
endif()
run(51 project GEO_WGS84 NOWHERE --input ${WORK}/in.txt)

# Reference systems listed from the configured file.
run_listed(refs)
if(NOT out MATCHES "ETRS89_LCC +LAMBERT_CONFORMAL_CONIC +GRS1980")
  message(FATAL_ERROR "refs: ${out}")
endif()

# A degree-1 fit and its report beside the control points.
file(WRITE ${WORK}/PTS.REC "Sis_Ref. : UTM30N\nTipo_coord : PLANAS\nUnidad : METRO\nNpuntos : 4\n1 10 20 380300 4480600\n2 110 20 383300 4480600\n3 10 120 380300 4477600\n4 110 120.5 383300 4477600\n")
run_listed(fit ${WORK}/PTS.REC --grado 1)
if(NOT EXISTS ${WORK}/PTS.FIT OR NOT out MATCHES "Emc: 0\\.125")
  message(FATAL_ERROR "fit: ${out}")
endif()
run(41 fit ${WORK}/PTS.REC --grado 2)
file(REMOVE_RECURSE ${WORK})
