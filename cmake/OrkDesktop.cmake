# How desktops know the bench.

# The menu entry and the software centres' record share one ID, reverse-DNS of
# the project's web address, where the screenshot is published.
set(ORK_PROJECT_URL "https://ork7350-bench.example.com/" CACHE STRING
    "The project's web address (ending in /), which holds bench-window.png")
set(ORK_APP_ID "com.example.ork7350_bench" CACHE STRING
    "The desktop ID: the menu entry's file name and the AppStream component ID")

# The bench's icon as PNG files at the sizes desktops look for, drawn from
# its SVG at build time: ORK_ICON_DIR/hicolor/<n>x<n>/apps/<name>.png, for
# the install beside the SVG and for the window's own icon (a resource).

set(ORK_ICON_SIZES 16 22 24 32 48 64 128 256)
set(ORK_ICON_DIR ${CMAKE_BINARY_DIR}/icons)

# Adds the PNGs drawn from SVG to TARGET's resources under :/icons/<n>.png.
function(ork_add_icon_resources target svg)
  find_program(RSVG_CONVERT rsvg-convert REQUIRED)
  get_filename_component(name ${svg} NAME_WE)
  set(pngs)
  foreach(size ${ORK_ICON_SIZES})
    set(png ${ORK_ICON_DIR}/hicolor/${size}x${size}/apps/${name}.png)
    add_custom_command(
      OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${ORK_ICON_DIR}/hicolor/${size}x${size}/apps
      COMMAND ${RSVG_CONVERT} --width=${size} --height=${size} --output=${png} ${svg}
      DEPENDS ${svg}
      COMMENT "Drawing the ${size}x${size} icon"
      VERBATIM)
    set_source_files_properties(${png} PROPERTIES QT_RESOURCE_ALIAS icons/${size}.png)
    list(APPEND pngs ${png})
  endforeach()
  qt_add_resources(${target} icons PREFIX / FILES ${pngs})
endfunction()
