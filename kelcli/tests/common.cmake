# Shared by the kelcli end-to-end scripts: a fresh work directory and one way to run kelcli.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

# run(<expected status> <arguments...>): runs kelcli and fails the test on any other exit
# status; leaves what it printed in `out` and `err`.
function(run expected_rc)
  execute_process(COMMAND ${KELCLI} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(NOT rc EQUAL ${expected_rc})
    message(FATAL_ERROR "kelcli ${ARGN}: status ${rc}, expected ${expected_rc}\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

# run_listed(<arguments...>): runs kelcli, which must succeed, and checks that every file
# it created under WORK appears in the list of written files it printed.
function(run_listed)
  file(GLOB_RECURSE before LIST_DIRECTORIES false ${WORK}/*)
  run(0 ${ARGN})
  file(GLOB_RECURSE after LIST_DIRECTORIES false ${WORK}/*)
  if(before)
    list(REMOVE_ITEM after ${before})
  endif()
  foreach(f ${after})
    get_filename_component(name ${f} NAME)
    string(FIND "${out}" "/${name} " at)
    if(at EQUAL -1)
      message(FATAL_ERROR "kelcli ${ARGN}: wrote ${name} but did not list it:\n${out}")
    endif()
  endforeach()
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()
