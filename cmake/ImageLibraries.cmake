# The libraries morvane-render draws captions and writes animations with: FreeType (with the PNG and
# Brotli decoders it brings), giflib and libwebp. Their archives are linked in where the system has
# them: loading their seven shared objects took 0.4 ms of every run, a tenth of a small picture.
# None of them reads outside input here: FreeType opens the one font the build names, and giflib and
# libwebp only write. zlib, which compresses the PNG pictures, stays shared, like the C library.
# MORVANE_STATIC_IMAGE_LIBRARIES=OFF links the shared ones, as does a system without the archives.
option(MORVANE_STATIC_IMAGE_LIBRARIES "Link FreeType, giflib and libwebp from their static archives" ON)

find_package(ZLIB REQUIRED)
find_package(Freetype REQUIRED)
find_package(GIF REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp libwebpmux)

set(morvane_image_archives freetype png16 brotlidec brotlicommon gif webpmux webp)
set(morvane_image_static ${MORVANE_STATIC_IMAGE_LIBRARIES})
if(morvane_image_static)
  foreach(name IN LISTS morvane_image_archives)
    find_library(MORVANE_ARCHIVE_${name} NAMES lib${name}.a)
    if(NOT MORVANE_ARCHIVE_${name})
      message(STATUS "lib${name}.a not found: FreeType, giflib and libwebp are linked as shared libraries")
      set(morvane_image_static OFF)
      break()
    endif()
  endforeach()
endif()

add_library(morvane_freetype INTERFACE)
add_library(morvane_gif INTERFACE)
add_library(morvane_webp INTERFACE)
if(morvane_image_static)
  target_include_directories(morvane_freetype INTERFACE ${FREETYPE_INCLUDE_DIRS})
  target_link_libraries(morvane_freetype INTERFACE ${MORVANE_ARCHIVE_freetype} ${MORVANE_ARCHIVE_png16}
                        ${MORVANE_ARCHIVE_brotlidec} ${MORVANE_ARCHIVE_brotlicommon} ZLIB::ZLIB m)
  target_include_directories(morvane_gif INTERFACE ${GIF_INCLUDE_DIRS})
  target_link_libraries(morvane_gif INTERFACE ${MORVANE_ARCHIVE_gif})
  target_include_directories(morvane_webp INTERFACE ${WEBP_INCLUDE_DIRS})
  target_link_libraries(morvane_webp INTERFACE ${MORVANE_ARCHIVE_webpmux} ${MORVANE_ARCHIVE_webp} m)
else()
  target_link_libraries(morvane_freetype INTERFACE Freetype::Freetype)
  target_link_libraries(morvane_gif INTERFACE GIF::GIF)
  target_link_libraries(morvane_webp INTERFACE PkgConfig::WEBP)
endif()
