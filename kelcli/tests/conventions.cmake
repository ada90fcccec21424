# kelcli's own conventions: names and their former English aliases, --help and
# --version, on/off switches, the list of written files and --quiet, the words after an
# error's code, and silence from the picture writer's toolkit.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

# --help lists each operation with its former name; no operation's help shows an empty
# default or a library function's name.
run(0 --help)
foreach(pair "triangula (tin)" "proyecta (project)" "informacion (info)" "fotoaterreno (photo2ground)")
  string(FIND "${out}" "${pair}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "--help does not list ${pair}:\n${out}")
  endif()
endforeach()
string(REGEX MATCHALL "\n  [a-z0-9]+" names "${out}")
foreach(name ${names})
  string(STRIP "${name}" name)
  run(0 ${name} --help)
  if(out MATCHES "por defecto \\)" OR out MATCHES "(Set|Carga|File)[A-Z][A-Za-z]+")
    message(FATAL_ERROR "kelcli ${name} --help:\n${out}")
  endif()
endforeach()
run(0 --version)
if(NOT out MATCHES "^kelcli [0-9]+\\.[0-9]+")
  message(FATAL_ERROR "--version: ${out}")
endif()
run(68 nada)

run_listed(demostracion ${WORK} --size 64)
set(img ${WORK}/ESCENA.IMX)
# A former name runs the same operation.
run(0 informacion ${img})
set(spanish "${out}")
run(0 info ${img})
if(NOT out STREQUAL spanish)
  message(FATAL_ERROR "info and informacion differ")
endif()

# Switches: "--no-ceros" as the old "--ceros 0", "--superficies" as "--superficies 1".
run(0 histograma ${img} 4 --no-ceros --superficies)
set(switches "${out}")
if(NOT out MATCHES "ESCENA4.SUP +[0-9]+ bytes  tabla")
  message(FATAL_ERROR "the .SUP table is not listed:\n${out}")
endif()
run(0 histograma ${img} 4 --ceros 0 --superficies=1)
if(NOT out STREQUAL switches)
  message(FATAL_ERROR "switches and their old form differ:\n${switches}\n${out}")
endif()
run(68 histograma ${img} 4 --ceros=2)

# The list names each file with its kind; --quiet anywhere leaves it out.
run(0 lineal ${img} 4 ${WORK}/L4.IMX)
if(NOT out MATCHES "Archivos escritos:" OR NOT out MATCHES "L4.IMX +[0-9]+ bytes  cabecera" OR
   NOT out MATCHES "L41.RAW +4096 bytes  banda BYTE")
  message(FATAL_ERROR "lineal's list:\n${out}")
endif()
run(0 lineal ${img} 4 --quiet ${WORK}/L4.IMX)
if(out MATCHES "Archivos escritos")
  message(FATAL_ERROR "--quiet still lists:\n${out}")
endif()

# Every error names what it concerns after the code's message. The picture writer adds
# nothing of its own on stderr, even without a runtime directory.
file(WRITE ${WORK}/corta.msk "3\n1 1 1\n1 1\n1 1 1\n")
file(WRITE ${WORK}/pts.txt "-3 40\n-3 x\n")
file(WRITE ${WORK}/TABLA.REC "Sis_Ref. : UTM30N\nTipo_coord : PLANAS\nUnidad : METRO\nNpuntos : 3\n1 2 3 4 5\n2 1 2 x 4\n3 1 1 1 1\n")
set(cases
  "16|filtro,${img},4,sobel,${WORK}/MAL.IMX|ERROR: Open File \\(codigo 16\\): no existe el archivo de mascara \"sobel\" \\(mascaras con nombre: media, grad, gradx, grady, laplaciano\\)"
  "52|filtro,${img},4,${WORK}/corta.msk,${WORK}/MAL.IMX|\\(codigo 52\\): archivo de mascara \".*corta.msk\": linea 3: 2 pesos, se esperaban 3"
  "38|lineal,${img},9,${WORK}/MAL.IMX|\\(codigo 38\\): banda 9 \\(bandas validas de \".*ESCENA.IMX\": 1..7\\)"
  "80|calcula,${img},A+H,${WORK}/MAL.IMX|la letra H \\(banda 8\\) en la posicion 3 de \"A\\+H\": la imagen tiene las bandas 1..7 \\(A..G\\)"
  "80|calcula,${img},(A-B,${WORK}/MAL.IMX|la expresion \"\\(A-B\" termina incompleta"
  "80|calcula,${img},A*/B,${WORK}/MAL.IMX|simbolo \"/\" inesperado en la posicion 3"
  "1|informacion,${WORK}/FALTA.IMX|ERROR: Open Header \\(codigo 1\\): no existe \".*FALTA.IMX\""
  "52|proyecta,GEO_WGS84,UTM30N,--input,${WORK}/pts.txt|\\(codigo 52\\): linea 2: se esperaban 2 numeros: \"-3 x\""
  "51|proyecta,GEO_WGS84,NINGUNO|sistema de destino \"NINGUNO\""
  "47|ajuste,${WORK}/TABLA.REC|\\(codigo 47\\): archivo de puntos de control \".*TABLA.REC\": linea 6: \"x\" no es una coordenada del punto 2"
  "16|histograma,${img},4,--png,${WORK}/no/h.png|no se puede escribir el grafico \".*no/h.png\"")
foreach(case ${cases})
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 code)
  list(GET parts 1 command)
  list(GET parts 2 pattern)
  string(REPLACE "," ";" command "${command}")
  run(${code} ${command})
  if(NOT err MATCHES "${pattern}")
    message(FATAL_ERROR "kelcli ${command}:\n${err}\nexpected: ${pattern}")
  endif()
endforeach()
file(GLOB left ${WORK}/MAL* ${WORK}/.kel-*)
if(left)
  message(FATAL_ERROR "failed runs left files: ${left}")
endif()

unset(ENV{XDG_RUNTIME_DIR})
run(0 histograma ${img} 4 --png ${WORK}/h4.png)
if(NOT err STREQUAL "" OR NOT out MATCHES "h4.png +[0-9]+ bytes  imagen PNG")
  message(FATAL_ERROR "histograma --png: stderr:\n${err}\nstdout:\n${out}")
endif()
file(REMOVE_RECURSE ${WORK})
