# Writes the manual page NAME(1) from PROGRAM --help with help2man, gzipped for the package.
# Run with cmake -P; variables: HELP2MAN PROGRAM NAME VERSION DESCRIPTION INCLUDE OUT.
# The page is named after the command a user types, so help2man runs PROGRAM under that name.
get_filename_component(dir "${OUT}" DIRECTORY)
file(MAKE_DIRECTORY "${dir}/bin")
file(WRITE "${dir}/bin/${NAME}" "#!/bin/sh\nexec \"${PROGRAM}\" \"$@\"\n")
file(CHMOD "${dir}/bin/${NAME}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                            WORLD_READ WORLD_EXECUTE)
# The text is written as the programs print it: UTF-8, whatever the build machine's locale
# (help2man's own default locale C turns every Chinese character into "?").
set(ENV{LC_ALL} C.UTF-8)
execute_process(
  COMMAND "${HELP2MAN}" --locale=C.UTF-8 --no-info --no-discard-stderr "--version-string=${VERSION}" "--name=${DESCRIPTION}"
          "--include=${INCLUDE}" --section=1 "--output=${OUT}" "${dir}/bin/${NAME}"
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "help2man failed for ${NAME} (${rc})")
endif()
execute_process(COMMAND gzip -9 -n -f "${OUT}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gzip failed for ${OUT}")
endif()
