# What `cmake --install` puts where, and the packages CPack makes of it: a .deb of the Linux command
# (the command, its man page, the samples under share/morvane/) and, from the Windows build, a .zip
# of the one static morvane.exe with the samples and a short read-me beside it.
set(MORVANE_SAMPLES ${PROJECT_SOURCE_DIR}/data/surf40.dat ${PROJECT_SOURCE_DIR}/data/ridge24x60.dat
    ${PROJECT_SOURCE_DIR}/data/basin32.dat)

set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Torlan")
set(CPACK_PACKAGE_CONTACT "Morvane developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Morvane: draws 3-D surfaces given as height grids")

if(WIN32)
  install(TARGETS morvane RUNTIME DESTINATION .)
  install(FILES ${MORVANE_SAMPLES} DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/README-windows.txt DESTINATION . RENAME README.txt)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME morvane)
  set(CPACK_PACKAGE_FILE_NAME morvane-${PROJECT_VERSION}-win32)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  include(GNUInstallDirs)
  install(TARGETS morvane-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/docs/morvane-render.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${MORVANE_SAMPLES} DESTINATION ${CMAKE_INSTALL_DATADIR}/morvane)
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME morvane-render)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # the libraries it links, found by dpkg-shlibdeps
  # The captions' font is read from the path the fonts-dejavu-core package installs, compiled in.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
  # GDAL is loaded only when a raster is read, so dpkg-shlibdeps does not see it: its runtime
  # package is named from the library's soname by Debian's rule (libgdal.so.32 is in libgdal32).
  find_package(GDAL CONFIG REQUIRED)
  get_target_property(gdal_configurations GDAL::GDAL IMPORTED_CONFIGURATIONS)
  list(GET gdal_configurations 0 gdal_configuration)
  get_target_property(gdal_soname GDAL::GDAL IMPORTED_SONAME_${gdal_configuration})
  if(NOT gdal_soname MATCHES "^lib([a-z0-9+.-]+)\\.so\\.([0-9.]+)$")
    message(FATAL_ERROR "GDAL's library has no soname of the form libNAME.so.N: '${gdal_soname}'")
  endif()
  set(gdal_name ${CMAKE_MATCH_1})
  set(gdal_version ${CMAKE_MATCH_2})
  if(gdal_name MATCHES "[0-9]$")
    set(gdal_package lib${gdal_name}-${gdal_version})
  else()
    set(gdal_package lib${gdal_name}${gdal_version})
  endif()
  string(JOIN ", " CPACK_DEBIAN_PACKAGE_DEPENDS ${CPACK_DEBIAN_PACKAGE_DEPENDS} ${gdal_package})
  set(CPACK_PACKAGE_DESCRIPTION
      "morvane-render reads a height grid (the viewer's surface data file, matrix text, CSV or an elevation raster), applies a sequence of the viewer's steps and writes the frame as a picture or an animation.")
  set(CPACK_STRIP_FILES ON)  # the package has no use for the build's debug info
endif()
include(CPack)
