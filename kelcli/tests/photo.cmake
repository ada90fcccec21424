# kelcli flyinfo, orient, photo2ground and ground2photo on the demo flight: the listing,
# the report, image <-> ground round trips, and the exit status of failures.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

run(0 demo ${WORK} --size 128)
set(fly ${WORK}/VUELO.FLY)

run(0 flyinfo ${fly})
foreach(want "Focal \\(mm\\): 152\\.000" "Calibracion: si" "Pasada 1 Fotograma 1: .*FOTO1\\.IMX"
             "Pasada 1 Fotograma 2: .*FOTO2\\.IMX" "puntos de apoyo")
  if(NOT out MATCHES "${want}")
    message(FATAL_ERROR "flyinfo: no ${want} in\n${out}")
  endif()
endforeach()

# The report, to a file and to stdout.
run(0 orient ${fly} 1 2 --informe ${WORK}/ORIENTA.TXT)
file(READ ${WORK}/ORIENTA.TXT report)
if(NOT report MATCHES "^Escala Media=.*X0=.*Raiz del error medio cuadratico en Terreno\\(m\\):\n")
  message(FATAL_ERROR "orient report:\n${report}")
endif()
run(0 orient ${fly} 1 2)
if(NOT out STREQUAL report)
  message(FATAL_ERROR "orient to stdout differs from the file:\n${out}")
endif()
# The demo photographs are ordinary scans of vertical photographs: every angle within a
# few degrees of 0.
if(NOT report MATCHES "om= *(-?[0-9.]+) fi= *(-?[0-9.]+) k= *(-?[0-9.]+)")
  message(FATAL_ERROR "orient: no angles in\n${report}")
endif()
foreach(angle ${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3})
  if(angle GREATER 3 OR angle LESS -3)
    message(FATAL_ERROR "orient: angle ${angle} is not near 0 in\n${report}")
  endif()
endforeach()
run(69 orient ${fly} 1 3)
run(16 orient ${WORK}/NADA.FLY 1 1)

# Image -> ground at 1200 m -> image, comments and extra columns passed through.
file(WRITE ${WORK}/img.txt "# columna fila\n100 200 a\n\n512 512\n")
run(0 photo2ground ${fly} 1 1 --z 1200 --input ${WORK}/img.txt --output ${WORK}/ter.txt)
file(READ ${WORK}/ter.txt ground)
if(NOT ground MATCHES "^# columna fila\n[0-9.]+ [0-9.]+ 1200\\.000 a\n\n[0-9.]+ [0-9.]+ 1200\\.000\n$")
  message(FATAL_ERROR "photo2ground:\n${ground}")
endif()
# ground2photo of a file of ground points must give back 100 200 and 512 512.
function(expect_round_trip ground_file)
  run(0 ground2photo ${fly} 1 1 --input ${ground_file})
  string(REGEX MATCHALL "[0-9.]+ [0-9.]+" pairs "${out}")
  list(GET pairs 0 first)
  list(GET pairs 1 second)
  foreach(pair_want "${first};100;200" "${second};512;512")
    list(GET pair_want 0 pair)
    list(GET pair_want 1 want_col)
    list(GET pair_want 2 want_row)
    string(REPLACE " " ";" pair "${pair}")
    list(GET pair 0 col)
    list(GET pair 1 row)
    string(REGEX REPLACE "\\." "" col_milli "${col}")
    string(REGEX REPLACE "\\." "" row_milli "${row}")
    math(EXPR gap_col "${col_milli} - ${want_col} * 1000")
    math(EXPR gap_row "${row_milli} - ${want_row} * 1000")
    if(gap_col GREATER 50 OR gap_col LESS -50 OR gap_row GREATER 50 OR gap_row LESS -50)
      message(FATAL_ERROR "ground2photo: ${col} ${row}, expected ${want_col} ${want_row}\n${out}")
    endif()
  endforeach()
endfunction()
expect_round_trip(${WORK}/ter.txt)

# Without --z the height is the elevation model's where each ray meets it: heights of the
# scene's relief, not one height for all, and the points still lie on their rays.
run(0 photo2ground ${fly} 1 1 --input ${WORK}/img.txt --output ${WORK}/mdt.txt)
file(READ ${WORK}/mdt.txt on_model)
if(NOT on_model MATCHES "^# columna fila\n[0-9.]+ [0-9.]+ ([0-9.]+) a\n\n[0-9.]+ [0-9.]+ ([0-9.]+)\n$")
  message(FATAL_ERROR "photo2ground on the model:\n${on_model}")
endif()
if(CMAKE_MATCH_1 STREQUAL CMAKE_MATCH_2 OR CMAKE_MATCH_1 STREQUAL "1000.000")
  message(FATAL_ERROR "photo2ground: heights not from the model:\n${on_model}")
endif()
expect_round_trip(${WORK}/mdt.txt)

# An unreadable line stops the run and leaves no output file.
file(WRITE ${WORK}/bad.txt "100 200\nuno dos\n")
run(52 photo2ground ${fly} 1 1 --input ${WORK}/bad.txt --output ${WORK}/bad-out.txt)
if(EXISTS ${WORK}/bad-out.txt)
  message(FATAL_ERROR "photo2ground left an output after a failure")
endif()
