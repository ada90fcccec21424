# Raster models, variograms and kriging end to end on the demo's points and lines: every
# method of the model operation with its RMS difference from the elevation model, the
# English aliases, and the exit status of refused parameters.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
run_listed(demostracion ${WORK} --size 128)
run_listed(triangula ${WORK}/PUNTOS.DBV ${WORK}/TIN.DBV)
foreach(case "tri;TIN" "penori;TIN" "mindist;PUNTOS" "invdist;PUNTOS" "interkel;PUNTOS"
             "lin;NIVELES")
  list(GET case 0 method)
  list(GET case 1 input)
  string(TOUPPER ${method} name)
  run_listed(modelo ${WORK}/${input}.DBV ${WORK}/${name}.IMX --metodo ${method}
             --resolucion 30 --referencia ${WORK}/MDT.IMX)
  if(NOT method STREQUAL "penori" AND NOT out MATCHES "RMS respecto de MDT.IMX: [0-9.]+ \\(16384 celdas\\)")
    message(FATAL_ERROR "modelo --metodo ${method}:\n${out}")
  endif()
endforeach()
run_listed(grid ${WORK}/TIN.DBV ${WORK}/POL.IMX --metodo pol --resolucion 30)
run_listed(variograma ${WORK}/PUNTOS.DBV ${WORK}/VARIO.TXT)
file(READ ${WORK}/VARIO.TXT report)
if(NOT report MATCHES "^Total coordenadas=5000\n")
  message(FATAL_ERROR "variogram report:\n${report}")
endif()
run(33 crossvariogram ${WORK}/PUNTOS.DBV ${WORK}/AUXILIAR.DBV ${WORK}/CRUZADO.TXT)
run_listed(aclara ${WORK}/PUNTOS.DBV ${WORK}/P300.DBV --distmin 3000)
run_listed(crossvariogram ${WORK}/P300.DBV ${WORK}/AUXILIAR.DBV ${WORK}/CRUZADO.TXT --multiplo 20)
run_listed(krige ${WORK}/PUNTOS.DBV ${WORK}/KRIG.IMX --resolucion 60 --vecinos 8 --sill 90000
           --nugget 0 --range 6000)
run_listed(cokrige ${WORK}/PUNTOS.DBV ${WORK}/AUXILIAR.DBV ${WORK}/COKRIG.IMX --resolucion 60
           --vecinos 8 --sill1 90000 --sill2 4 --nugget2 0.25 --sill12=-500 --range1 6000 --range2 6000
           --range12 6000)
run(69 kriging ${WORK}/PUNTOS.DBV ${WORK}/X.IMX --range 0)
if(EXISTS ${WORK}/X.IMX)
  message(FATAL_ERROR "a refused model left an image")
endif()
run(68 modelo ${WORK}/PUNTOS.DBV ${WORK}/X.IMX --metodo spline)
file(REMOVE_RECURSE ${WORK})

# The automatic model of interkel on three points in a row (semivariances 3.25 at 10 and
# 12.5 at 20): the first class's as nugget, the middle class's as sill, its distance as range.
file(WRITE ${WORK}/TRES.DBV "RNDEF\n       0.000       20.000\n       0.000       10.000\n"
     "       1.000        1.000\n1 1\n0.000 0.000 1.000\n2 1\n10.000 0.000 3.000\n3 1\n"
     "20.000 0.000 6.000\n0 0\n")
run_listed(modelo ${WORK}/TRES.DBV ${WORK}/TRES.IMX --metodo interkel --resolucion 5 --vecinos 3)
if(NOT out MATCHES "Nugget=3.25 Sill=12.5 Range=20\n")
  message(FATAL_ERROR "interkel's automatic model:\n${out}")
endif()
