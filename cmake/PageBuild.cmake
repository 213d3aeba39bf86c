# The viewer page built inside this build, for a package made from it alone (the deb preset): the
# web/ program and page configured with Debian's emscripten in PAGE_DIR and built there, only the
# page's target. Sets morvane_page to the page it makes.
set(MORVANE_EMSCRIPTEN_TOOLCHAIN /usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake
    CACHE FILEPATH "emscripten's CMake toolchain file, for the viewer page")
if(NOT EXISTS ${MORVANE_EMSCRIPTEN_TOOLCHAIN})
  message(FATAL_ERROR "the package carries the viewer page, built with emscripten, and "
                      "${MORVANE_EMSCRIPTEN_TOOLCHAIN} is not there: script/install-deps web")
endif()
include(ExternalProject)
set(page_dir ${PROJECT_BINARY_DIR}/page)
set(morvane_page ${page_dir}/web/viewer.html)
# Debian's emscripten finds its JavaScript optimizer's modules only on NODE_PATH.
set(page_cmake ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs ${CMAKE_COMMAND})
ExternalProject_Add(morvane-page
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${page_dir}
  CMAKE_COMMAND ${page_cmake}
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${MORVANE_EMSCRIPTEN_TOOLCHAIN} -DCMAKE_BUILD_TYPE=Release
             -DMORVANE_TESTS=OFF -DMORVANE_WERROR=${MORVANE_WERROR}
  BUILD_COMMAND ${page_cmake} --build ${page_dir} --target viewer_page
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${morvane_page})
