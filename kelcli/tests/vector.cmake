# The vector operations end to end on the demo's points: network, contours, smoothing,
# the slow triangulation, and the exit status of a refused interval.
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${KELCLI} demo ${WORK} --size 128 RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "kelcli demo failed: ${rc}")
endif()
foreach(step
    "thin;${WORK}/PUNTOS.DBV;${WORK}/SEL.DBV;--distmin;50"
    "tin;${WORK}/SEL.DBV;${WORK}/TIN.DBV"
    "tin;${WORK}/SEL.DBV;${WORK}/LADOS.DBV;--lados;1"
    "contour;${WORK}/TIN.DBV;${WORK}/CURVAS.DBV;--equidistancia;50"
    "smooth;${WORK}/CURVAS.DBV;${WORK}/SUAVE.DBV"
    "thin;${WORK}/PUNTOS.DBV;${WORK}/POCOS.DBV;--distmin;1500"
    "tin;${WORK}/POCOS.DBV;${WORK}/LENTO.DBV;--metodo;angulo")
  execute_process(COMMAND ${KELCLI} ${step} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "kelcli ${step}: status ${rc}\n${out}${err}")
  endif()
endforeach()
execute_process(COMMAND ${KELCLI} dbvinfo ${WORK}/CURVAS.DBV RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out MATCHES "Lineas       : [0-9]+" OR NOT out MATCHES "Entidades    : [1-9]")
  message(FATAL_ERROR "kelcli dbvinfo (${rc}):\n${out}")
endif()
execute_process(COMMAND ${KELCLI} dbvinfo ${WORK}/TIN.DBV RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT out MATCHES "Lineas       : 0\n" OR NOT out MATCHES "Poligonos    : [1-9]")
  message(FATAL_ERROR "the network is not made of triangles:\n${out}")
endif()
execute_process(COMMAND ${KELCLI} contour ${WORK}/TIN.DBV ${WORK}/X.DBV --equidistancia 0
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 69 OR NOT err MATCHES "ERROR: rango no permitido" OR EXISTS ${WORK}/X.DBV)
  message(FATAL_ERROR "interval 0: status ${rc}, stderr: ${err}")
endif()
file(REMOVE_RECURSE ${WORK})
