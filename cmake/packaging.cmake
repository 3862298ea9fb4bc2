# Install rules of the product and its Debian package (cpack -G DEB).
#
# The program folder is /usr/lib/nvwm (programs, data/ upgrade packages, WMReport/ templates); the
# command nvwm-client starts the client with a program folder of the user's own. The same rules,
# installed into a staging folder, are what nvpack packs into the NVSetup installer
# (scripts/package).
include(GNUInstallDirs)

set(NV_APP_DIR_REL "lib/nvwm")
set(NV_APP_DIR "${CMAKE_INSTALL_PREFIX}/${NV_APP_DIR_REL}")

# Programs.
install(TARGETS NVWMClient NVUpdata o2o-sim pinepos-gen RUNTIME DESTINATION ${NV_APP_DIR_REL})

# Upgrade packages, written into the build's bin/data by the store's package tool (nv_store_packages).
install(DIRECTORY ${CMAKE_BINARY_DIR}/bin/data/ DESTINATION ${NV_APP_DIR_REL}/data)

# Ticket templates.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/printing/templates/ DESTINATION ${NV_APP_DIR_REL}/WMReport)

# The systemd unit of the headless client.
install(FILES ${PROJECT_SOURCE_DIR}/apps/NVWMClient/nvwm-client.service DESTINATION lib/systemd/system)

configure_file(${CMAKE_CURRENT_LIST_DIR}/packaging/nvwm-client.in ${CMAKE_BINARY_DIR}/packaging/nvwm-client @ONLY)
install(PROGRAMS ${CMAKE_BINARY_DIR}/packaging/nvwm-client DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/packaging/nvwm.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# Documentation, with the copyright and changelog every Debian package carries.
set(NV_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/nvwm)
file(GLOB NV_DOCS ${PROJECT_SOURCE_DIR}/docs/*.md)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${NV_DOCS} DESTINATION ${NV_DOC_DIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/packaging/copyright DESTINATION ${NV_DOC_DIR})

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
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "NVWM team <support@nvwaimai.com>")
set(CPACK_DEBIAN_PACKAGE_SECTION "misc")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "http://www.nvwaimai.com")
# Shared libraries found by dpkg-shlibdeps, plus what the programs start or read at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils, fontconfig")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, fonts-symbola, espeak-ng-data")

set(NV_DEBIAN_VERSION "${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
find_program(NV_GZIP gzip)
if(NV_GZIP)
  execute_process(COMMAND ${NV_GZIP} -9 -n -f -k ${CMAKE_BINARY_DIR}/packaging/changelog)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION ${NV_DOC_DIR} RENAME changelog.Debian.gz)
endif()

include(CPack)
