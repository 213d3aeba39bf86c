# The viewer page as one file that works from file://: web/page/index.html with its style, its script and
# the program (the emscripten build's single JavaScript file, the WebAssembly and surf40.dat inside)
# put in place, by web/page/inline-page.mjs under Node.js. morvane-render's view.html
# is this page with a surface added (writers/ViewPageWriter).
#
#   morvane_viewer_page(PROGRAM_TARGET PROGRAM_JS OUTPUT)
function(morvane_viewer_page program_target program_js output)
  find_program(MORVANE_NODE node REQUIRED)
  set(web ${PROJECT_SOURCE_DIR}/web/page)
  # viewer.js's helpers, which go before it in the page's script.
  set(helpers ${web}/viewer-bytes.js ${web}/viewer-program.js ${web}/viewer-open.js ${web}/viewer-input.js
              ${web}/viewer-menus.js ${web}/viewer-bar.js ${web}/viewer-worker.js ${web}/viewer-pool.js)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${MORVANE_NODE} ${web}/inline-page.mjs ${web}/index.html ${web}/viewer.css ${web}/viewer.js
            ${program_js} ${output} ${helpers}
    DEPENDS ${program_target} ${program_js} ${web}/inline-page.mjs ${web}/index.html ${web}/viewer.css
            ${web}/viewer.js ${helpers}
    COMMENT "The viewer page: ${output}"
    VERBATIM)
  add_custom_target(viewer_page ALL DEPENDS ${output})
endfunction()
