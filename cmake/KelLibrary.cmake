# kel_library(<name> SOURCES ... LINKS ...)
# One shared library per folder: public headers in <folder>/include, sources in <folder>/src.
function(kel_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC
    $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
  install(TARGETS ${name} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(DIRECTORY include/kel DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
endfunction()

# kel_tests(<name> SOURCES ... LINKS ...): one GoogleTest executable discovered by CTest.
function(kel_tests name)
  if(NOT KEL_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} kel_testsupport GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "KEL_REF_FILE=${PROJECT_SOURCE_DIR}/data/ref/ZEMA.ref")
endfunction()
