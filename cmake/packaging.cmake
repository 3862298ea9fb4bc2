# Install rules of the product and its Debian package (cpack -G DEB).
#
# The program folder is /usr/lib/nvwm (programs, data/ upgrade packages, WMReport/ templates); the
# command nvwm-client starts the client with a program folder of the user's own, the service
# nvwm-client.service with /var/lib/nvwm. The same rules,
# installed into a staging folder, are what nvpack packs into the NVSetup installer
# (scripts/package).
include(GNUInstallDirs)

set(NV_APP_DIR_REL "lib/nvwm")

# Programs.
install(TARGETS NVWMClient NVUpdata o2o-sim pinepos-gen RUNTIME DESTINATION ${NV_APP_DIR_REL})

# Upgrade packages, written into the build's bin/data by the store's package tool (nv_store_packages).
install(DIRECTORY ${CMAKE_BINARY_DIR}/bin/data/ DESTINATION ${NV_APP_DIR_REL}/data)

# Ticket templates.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/printing/templates/ DESTINATION ${NV_APP_DIR_REL}/WMReport)

# The command, the menu entry and the service. The command finds the programs from its own place,
# so it needs no prefix written into it; the unit is filled in when it is installed, because the
# package's prefix (/usr) is only known then, not when the build is configured. They form the
# component "integration", which tests install on their own (tests/packaging/install_test.sh).
install(PROGRAMS ${CMAKE_CURRENT_LIST_DIR}/packaging/nvwm-client DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT integration)
# o2o-sim on the PATH as well, for trying the client without a cloud account.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging/bin)
file(CREATE_LINK ../${NV_APP_DIR_REL}/o2o-sim ${CMAKE_BINARY_DIR}/packaging/bin/o2o-sim SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/packaging/bin/o2o-sim DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT integration)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/packaging/nvwm.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
        COMPONENT integration)
set(NV_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/nvwm)
set(NV_UNIT_SOURCE ${PROJECT_SOURCE_DIR}/apps/NVWMClient/nvwm-client.service)
set(NV_UNIT_STAGED ${CMAKE_BINARY_DIR}/packaging/unit/nvwm-client.service)
install(CODE "
  set(NV_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  set(NV_DOCDIR \"\${CMAKE_INSTALL_PREFIX}/${NV_DOC_DIR}\")
  configure_file(\"${NV_UNIT_SOURCE}\" \"${NV_UNIT_STAGED}\" @ONLY)
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/systemd/system\" TYPE FILE FILES \"${NV_UNIT_STAGED}\")
" COMPONENT integration)
# Its system user, made by the package (postinst) and again by systemd-sysusers at boot.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/packaging/nvwm.sysusers DESTINATION lib/sysusers.d RENAME nvwm.conf
        COMPONENT integration)

# Manual pages, from the programs' own --help (help2man). A build without help2man goes without them.
find_program(NV_HELP2MAN help2man)
if(NV_HELP2MAN)
  set(NV_MAN_DIR ${CMAKE_BINARY_DIR}/packaging/man)
  add_custom_command(
    OUTPUT ${NV_MAN_DIR}/nvwm-client.1.gz
    COMMAND ${CMAKE_COMMAND} -DHELP2MAN=${NV_HELP2MAN} -DPROGRAM=$<TARGET_FILE:NVWMClient> -DNAME=nvwm-client
            -DVERSION=${PROJECT_VERSION} "-DDESCRIPTION=takeaway assistant for shops and restaurants"
            -DINCLUDE=${CMAKE_CURRENT_LIST_DIR}/packaging/nvwm-client.h2m -DOUT=${NV_MAN_DIR}/nvwm-client.1
            -P ${CMAKE_CURRENT_LIST_DIR}/packaging/man.cmake
    DEPENDS NVWMClient ${CMAKE_CURRENT_LIST_DIR}/packaging/nvwm-client.h2m ${CMAKE_CURRENT_LIST_DIR}/packaging/man.cmake
    COMMENT "Manual page nvwm-client(1)")
  add_custom_command(
    OUTPUT ${NV_MAN_DIR}/o2o-sim.1.gz
    COMMAND ${CMAKE_COMMAND} -DHELP2MAN=${NV_HELP2MAN} -DPROGRAM=$<TARGET_FILE:o2o-sim> -DNAME=o2o-sim
            -DVERSION=${PROJECT_VERSION} "-DDESCRIPTION=local stand-in for the cloud takeaway service"
            -DINCLUDE=${CMAKE_CURRENT_LIST_DIR}/packaging/o2o-sim.h2m -DOUT=${NV_MAN_DIR}/o2o-sim.1
            -P ${CMAKE_CURRENT_LIST_DIR}/packaging/man.cmake
    DEPENDS o2o-sim ${CMAKE_CURRENT_LIST_DIR}/packaging/o2o-sim.h2m ${CMAKE_CURRENT_LIST_DIR}/packaging/man.cmake
    COMMENT "Manual page o2o-sim(1)")
  add_custom_target(nv_man_pages ALL DEPENDS ${NV_MAN_DIR}/nvwm-client.1.gz ${NV_MAN_DIR}/o2o-sim.1.gz)
  install(FILES ${NV_MAN_DIR}/nvwm-client.1.gz ${NV_MAN_DIR}/o2o-sim.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# Documentation, with the copyright and changelog every Debian package carries.
file(GLOB NV_DOCS ${PROJECT_SOURCE_DIR}/docs/*.md)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${NV_DOCS} DESTINATION ${NV_DOC_DIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/packaging/copyright DESTINATION ${NV_DOC_DIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/packaging/nvwm.lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME nvwm)

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "nvwm")
set(CPACK_PACKAGE_VENDOR "NVWM team")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "takeaway assistant for shops and restaurants")
set(CPACK_PACKAGE_DESCRIPTION
    "Connects a shop's point-of-sale back office to the takeaway platforms
Meituan and Eleme through the cloud takeaway service: pulls new orders and
refunds, stores them in the POS database, announces them, accepts and
completes them, posts them into the POS sales tables, prints tickets and
keeps daily totals. Includes the updater, the database upgrade packages,
the ticket templates and o2o-sim, a local stand-in for the cloud service.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
# No web site or mail domain of ours exists yet: no Homepage field, and a contact address under the
# reserved .invalid name that can never belong to someone else (questions go to the issue tracker).
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "NVWM team <nvwm-team@nvwm.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION "misc")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# Shared libraries found by dpkg-shlibdeps, plus what the programs start or read at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils, fontconfig")
# The service's user and program folder (postinst), its stop on removal and its state on purge.
set(NV_DEBIAN_SCRIPTS_DIR ${CMAKE_BINARY_DIR}/packaging/debian)
file(COPY ${CMAKE_CURRENT_LIST_DIR}/packaging/debian/postinst ${CMAKE_CURRENT_LIST_DIR}/packaging/debian/prerm
          ${CMAKE_CURRENT_LIST_DIR}/packaging/debian/postrm DESTINATION ${NV_DEBIAN_SCRIPTS_DIR}
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    "${NV_DEBIAN_SCRIPTS_DIR}/postinst;${NV_DEBIAN_SCRIPTS_DIR}/prerm;${NV_DEBIAN_SCRIPTS_DIR}/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, fonts-symbola, espeak-ng-data")

set(NV_DEBIAN_VERSION "${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
find_program(NV_GZIP gzip)
if(NV_GZIP)
  execute_process(COMMAND ${NV_GZIP} -9 -n -f -k ${CMAKE_BINARY_DIR}/packaging/changelog)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION ${NV_DOC_DIR} RENAME changelog.Debian.gz)
endif()

include(CPack)
