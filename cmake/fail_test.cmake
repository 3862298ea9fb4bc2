# A test that cannot run here fails with its reason (a missing tool must not read as a pass):
#   add_test(NAME ... COMMAND ${CMAKE_COMMAND} "-DREASON=..." -P ${PROJECT_SOURCE_DIR}/cmake/fail_test.cmake)
message(FATAL_ERROR "${REASON}")
