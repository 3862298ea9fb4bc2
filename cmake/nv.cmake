# nv_library(<name> SOURCES ... DEPS ...): a static library of one subsystem.
function(nv_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;PRIVATE_DEPS;DEFINES" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${NV_WARNINGS})
  if(A_DEPS)
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  endif()
  if(A_PRIVATE_DEPS)
    target_link_libraries(${name} PRIVATE ${A_PRIVATE_DEPS})
  endif()
  if(A_DEFINES)
    target_compile_definitions(${name} PUBLIC ${A_DEFINES})
  endif()
endfunction()

# nv_test(<name> LABEL <label> [TIMEOUT s] [FIXTURES f] SOURCES ... DEPS ...): one GoogleTest program, its tests
# registered with CTest under the label (unit, integration, print, ui).
function(nv_test name)
  cmake_parse_arguments(A "" "LABEL;TIMEOUT;FIXTURES" "SOURCES;DEPS" ${ARGN})
  if(NOT A_LABEL)
    set(A_LABEL unit)
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 120)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${NV_WARNINGS})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE NV_TEST_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
                                             NV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # FIXTURES: a CTest fixture the tests need (e.g. a private cupsd started by a setup test).
  set(fixtures)
  if(A_FIXTURES)
    set(fixtures FIXTURES_REQUIRED ${A_FIXTURES})
  endif()
  # A test that calls GTEST_SKIP exits 0: its "[  SKIPPED ]" line makes CTest count it as skipped,
  # not passed.
  gtest_discover_tests(${name} PROPERTIES LABELS ${A_LABEL} TIMEOUT ${A_TIMEOUT} ${fixtures}
                       SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]" DISCOVERY_TIMEOUT 60)
endfunction()
