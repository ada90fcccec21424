# The classifiers end to end on a small demo scene: maximum likelihood from the demo's
# training table, rules and transforms, a trained network on tables and images, the
# English names, and refusals that leave nothing behind.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
run_listed(demo ${WORK} --size 128)
set(img ${WORK}/ESCENA.IMX)
run_listed(maxverosimil ${img} ${WORK}/ENTRENA.SMP ${WORK}/BAYES.IMX --nivel 99)
run_listed(bayes ${img} ${WORK}/ENTRENA.SMP ${WORK}/FUZZY.IMX --fuzzy)
run(0 informacion ${WORK}/FUZZY.IMX)
if(NOT out MATCHES "Nbandas *: 8")
  message(FATAL_ERROR "one membership band per class expected:\n${out}")
endif()
# The class image against the truth map: most pixels on their own class.
run(0 confusion ${WORK}/BAYES.IMX ${WORK}/CLASES.IMX ${WORK}/CONF.SMP)
if(NOT out MATCHES " 9[0-9]\\.[0-9][0-9][0-9]")
  message(FATAL_ERROR "the classes disagree with the truth map:\n${out}")
endif()

file(WRITE ${WORK}/REGLAS.SMP "MODA TM\n5 9.00\n2 1 3\n1 60 1\n4 30 2\n")
run_listed(compara ${img} ${WORK}/REGLAS.SMP ${WORK}/CMP.IMX)
file(WRITE ${WORK}/INTER.SMP "MODA TM\n5 9.00\n1 2 1\n3 20 80 1\n")
run_listed(interval ${img} ${WORK}/INTER.SMP ${WORK}/INT.IMX)
run_listed(logico ${img} ${WORK}/OR.IMX --operacion o)
file(WRITE ${WORK}/MEDIA.SMP "MODA TM\n5 9.00\n1 7 1\n1 1 1 1 1 1 1 1 1\n")
run_listed(translin ${img} ${WORK}/MEDIA.SMP ${WORK}/MEDIA.IMX --tipo 2)
run(0 informacion ${WORK}/MEDIA.IMX)
if(NOT out MATCHES "Tipo_Datos *: REAL")
  message(FATAL_ERROR "a transform is REAL:\n${out}")
endif()

run_listed(entrena ${WORK}/ENTRENA.SMP ${WORK}/RED.w --capas 10 --iteraciones 20
           --inclinacion 0.2 --desplazamiento 0)
if(NOT out MATCHES "Ite: *20 Maxerr")
  message(FATAL_ERROR "training report:\n${out}")
endif()
run_listed(nn-file ${WORK}/RED.w ${WORK}/ENTRENA.SMP ${WORK}/REDCLAS.SMP)
# The classed table and its memberships read back through the one sample-table reader.
run(0 infomuestras ${WORK}/REDCLAS.SMP)
run_listed(redimagen ${img} ${WORK}/RED.w ${WORK}/RED.IMX --minsalida 0.1)
run_listed(redfuzzy ${img} ${WORK}/RED.w ${WORK}/REDFUZ.IMX)
foreach(f BAYES.pal BAYES1.RAW FUZZY8.RAW CMP2.RAW INT1.RAW OR1.RAW MEDIA1.RAW RED.fuz
          REDCLAS.SMP REDCLAS.fuz RED1.RAW REDFUZ8.RAW)
  if(NOT EXISTS ${WORK}/${f})
    message(FATAL_ERROR "missing ${f}")
  endif()
endforeach()

# Refusals write nothing.
run(59 maxverosimil ${img} ${WORK}/ENTRENA.SMP ${WORK}/NIVEL.IMX --nivel 95)
run(68 redimagen ${img} ${WORK}/RED.w ${WORK}/MIN.IMX --minsalida 0.05)
run(15 entrena ${WORK}/ENTRENA.SMP ${WORK}/RED.pesos)
run(16 redfichero ${WORK}/RED.w ${WORK}/ENTRENA.SMP ${WORK}/ENTRENA.SMP)
foreach(f NIVEL.IMX NIVEL1.RAW MIN.IMX MIN1.RAW RED.pesos)
  if(EXISTS ${WORK}/${f})
    message(FATAL_ERROR "a refused run left ${f}")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
