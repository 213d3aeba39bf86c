# What `cmake --install` puts where, and the packages CPack makes of it: a .deb of the Linux command
# (the command, its man page and bash completion, the samples and the viewer page under share/morvane/,
# the copyright and changelog Debian asks for) and, from the Windows build, a .zip of the one static
# morvane.exe with the samples, a
# short read-me, the licence and the third-party notices beside it.
file(GLOB MORVANE_SAMPLES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/data/*.dat)

set(MORVANE_MAINTAINER "Morvane developers <morvane@example.org>"
    CACHE STRING "The .deb's maintainer and the changelog's author: a name and <address>")
if(NOT MORVANE_MAINTAINER MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$")
  message(FATAL_ERROR "MORVANE_MAINTAINER must be 'Name <address>', not '${MORVANE_MAINTAINER}'")
endif()

set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Torlan")
set(CPACK_PACKAGE_CONTACT "${MORVANE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "draws 3-D surfaces given as height grids")
# Every file the packages install, stripped with the toolchain's strip (the MinGW one for the exe).
set(CPACK_STRIP_FILES ON)

if(WIN32)
  install(TARGETS morvane RUNTIME DESTINATION .)
  install(FILES ${MORVANE_SAMPLES} DESTINATION .)
  # Text files as Windows' editors expect them: CRLF line ends (the read-me has them in git).
  foreach(text LICENSE NOTICES)
    file(READ ${PROJECT_SOURCE_DIR}/${text} content)
    string(REPLACE "\r\n" "\n" content "${content}")
    string(REPLACE "\n" "\r\n" content "${content}")
    file(WRITE ${PROJECT_BINARY_DIR}/package/${text}.txt "${content}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${text})
    install(FILES ${PROJECT_BINARY_DIR}/package/${text}.txt DESTINATION .)
  endforeach()
  install(FILES ${PROJECT_SOURCE_DIR}/docs/README-windows.txt DESTINATION . RENAME README.txt)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME morvane)
  set(CPACK_PACKAGE_FILE_NAME morvane-${PROJECT_VERSION}-win32)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  include(GNUInstallDirs)
  set(MORVANE_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/morvane-render)
  # A native package (the project packs itself, so the .deb's version is the project's, with no
  # Debian revision): its changelog is changelog.gz. It and the man page are compressed as Debian
  # policy asks, gzip -9n: no name or time in the header, so every build makes the same bytes. The
  # page's header names the version of project().
  set(MORVANE_DEB_VERSION ${PROJECT_VERSION})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/changelog.in ${PROJECT_BINARY_DIR}/package/changelog @ONLY)
  find_program(MORVANE_GZIP gzip REQUIRED)
  set(man_page ${PROJECT_BINARY_DIR}/package/morvane-render.1.gz)
  set(changelog ${PROJECT_BINARY_DIR}/package/changelog.gz)
  add_custom_command(
    OUTPUT ${man_page} ${changelog}
    COMMAND sed -e "1s/\"Morvane [0-9.]*\"/\"Morvane ${PROJECT_VERSION}\"/" ${PROJECT_SOURCE_DIR}/docs/morvane-render.1
            | ${MORVANE_GZIP} -9n > ${man_page}
    COMMAND ${MORVANE_GZIP} -9n -c ${PROJECT_BINARY_DIR}/package/changelog > ${changelog}
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/morvane-render.1 ${PROJECT_BINARY_DIR}/package/changelog
    COMMENT "Compressing the man page and the changelog"
    VERBATIM)
  add_custom_target(morvane-package-docs ALL DEPENDS ${man_page} ${changelog})

  install(TARGETS morvane-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The viewer page that `-o view.html` is made of. morvane-render finds it beside itself, as
  # PREFIX/bin/../share/morvane/viewer.html (nothing of the build machine is compiled in), so the
  # install keeps those two folders; the build folder links the page at the same place for the
  # program it builds in cli/.
  if(NOT CMAKE_INSTALL_BINDIR STREQUAL "bin" OR NOT CMAKE_INSTALL_DATADIR STREQUAL "share")
    message(FATAL_ERROR "morvane-render finds its page in ../share/morvane beside bin/: "
                        "CMAKE_INSTALL_BINDIR must be bin and CMAKE_INSTALL_DATADIR share")
  endif()
  option(MORVANE_BUILD_PAGE "Build the viewer page with emscripten in this build (the deb preset does)" OFF)
  if(MORVANE_BUILD_PAGE)
    include(cmake/PageBuild.cmake)
  else()
    set(MORVANE_VIEWER_PAGE_BUILT "${PROJECT_SOURCE_DIR}/build/web/web/viewer.html"
        CACHE FILEPATH "The web build's viewer page, which this build's program uses and its package carries")
    set(morvane_page ${MORVANE_VIEWER_PAGE_BUILT})
  endif()
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/share/morvane)
  file(CREATE_LINK ${morvane_page} ${PROJECT_BINARY_DIR}/share/morvane/viewer.html SYMBOLIC)
  install(CODE "if(NOT EXISTS \"${morvane_page}\")
  message(FATAL_ERROR \"the package carries the viewer page, and ${morvane_page} is not built: \"
                      \"cmake --preset web && cmake --build --preset web\")
endif()")
  install(FILES ${morvane_page} DESTINATION ${CMAKE_INSTALL_DATADIR}/morvane)
  install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # Where bash-completion loads a command's completion from when it is first completed.
  install(FILES ${PROJECT_SOURCE_DIR}/cli/completion.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME morvane-render)
  install(FILES ${MORVANE_SAMPLES} DESTINATION ${CMAKE_INSTALL_DATADIR}/morvane)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/copyright ${changelog} DESTINATION ${MORVANE_DOC_DIR})
  # FreeType, libpng, Brotli, giflib and libwebp are linked in on purpose (cmake/ImageLibraries.cmake):
  # lintian's embedded-library tags for them are overridden, with that reason.
  if(morvane_image_static)
    install(FILES ${PROJECT_SOURCE_DIR}/cmake/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
            RENAME morvane-render)
  endif()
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
  # The long description, wrapped under 80 columns; CPack puts the summary above it as the synopsis.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "morvane-render reads a height grid (the Morvane viewer's surface data file,
matrix text, CSV, gridded XYZ or an elevation raster read through GDAL),
applies a sequence of the viewer's steps and writes the frame as a PNG or SVG
picture, or the steps and the viewer's demonstration as an animated GIF or
WebP.")
endif()
include(CPack)
