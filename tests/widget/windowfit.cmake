# The laid-out window on the screens people have, under the desktops' own
# fonts: one entry per screen and font, each on an offscreen screen of that
# size and scale and with a private fontconfig file that holds only the
# desktop's fonts. A screen's panel is left out of the screen's size: the
# window sees only the free area. The other window tests use DejaVu Sans with
# WenQuanYi Micro Hei the same way (${ork_fonts}/dejavu-wqy.conf).
add_executable(windowfit_test ${CMAKE_CURRENT_LIST_DIR}/windowfit_test.cpp)
target_link_libraries(windowfit_test PRIVATE ork_test_window)
set(ork_fonts ${CMAKE_CURRENT_BINARY_DIR}/fonts)
set(ork_font_files_cantarell opentype/cantarell/Cantarell-Regular.otf opentype/cantarell/Cantarell-Bold.otf)
set(ork_font_files_notosans truetype/noto/NotoSans-Regular.ttf truetype/noto/NotoSans-Bold.ttf)
set(ork_font_files_dejavu truetype/dejavu/DejaVuSans.ttf truetype/dejavu/DejaVuSans-Bold.ttf)
set(ork_font_files_wqy truetype/wqy/wqy-microhei.ttc)
set(ork_font_files_notocjk opentype/noto/NotoSansCJK-Regular.ttc opentype/noto/NotoSansCJK-Bold.ttc)
foreach(set cantarell notosans dejavu wqy notocjk)
  file(MAKE_DIRECTORY ${ork_fonts}/${set})
  foreach(file ${ork_font_files_${set}})
    get_filename_component(name ${file} NAME)
    file(CREATE_LINK /usr/share/fonts/${file} ${ork_fonts}/${set}/${name} SYMBOLIC)
  endforeach()
endforeach()
set(ork_font_cache ${ork_fonts}/cache)
# A desktop: its UI font (family,points), the font folders it has (a+b), and the
# CJK font that must draw its Chinese.
set(ork_desktop_dejavu-wqy "DejaVu Sans,9" "dejavu+wqy" "WenQuanYi Micro Hei")
set(ork_desktop_notosans-notocjk "Noto Sans,10" "notosans+notocjk" "Noto Sans (Mono )?CJK")
set(ork_desktop_cantarell-notocjk "Cantarell,11" "cantarell+notocjk" "Noto Sans (Mono )?CJK")
set(ork_desktop_notocjk "Noto Sans CJK SC,10" "notocjk" "Noto Sans (Mono )?CJK")
# A screen: its free area in pixels and its scale. 800×600 (a virtual
# machine's first screen) is smaller than the form under every font here, so
# the window scrolls there.
set(ork_screen_800x600 800 600 1)
set(ork_screen_1024x768 1024 768 1)
set(ork_screen_1280x720 1280 720 1)
set(ork_screen_1366x768-panel 1366 736 1)
set(ork_screen_1920x1080x1.25 1920 1080 1.25)
set(ork_screen_2560x1440x1.75 2560 1440 1.75)
foreach(desktop dejavu-wqy notosans-notocjk cantarell-notocjk notocjk)
  list(GET ork_desktop_${desktop} 0 font)
  list(GET ork_desktop_${desktop} 1 folders)
  list(GET ork_desktop_${desktop} 2 cjk)
  string(REPLACE "," ";" font_parts "${font}")
  list(GET font_parts 0 ork_font_default)
  set(ork_font_dirs "")
  string(REPLACE "+" ";" folders "${folders}")
  foreach(folder ${folders})
    string(APPEND ork_font_dirs "<dir>${ork_fonts}/${folder}</dir>")
  endforeach()
  configure_file(${CMAKE_CURRENT_LIST_DIR}/fonts.conf.in ${ork_fonts}/${desktop}.conf @ONLY)
  foreach(screen 800x600 1024x768 1280x720 1366x768-panel 1920x1080x1.25 2560x1440x1.75)
    list(GET ork_screen_${screen} 0 width)
    list(GET ork_screen_${screen} 1 height)
    list(GET ork_screen_${screen} 2 scale)
    set(screen_file ${CMAKE_CURRENT_BINARY_DIR}/screens/${screen}.json)
    file(WRITE ${screen_file} "{\"screens\": [{\"name\": \"${screen}\", \"x\": 0, \"y\": 0, \"width\": ${width}, \"height\": ${height}, \"logicalDpi\": 96}]}\n")
    set(test widget.windowfit.${screen}.${desktop})
    add_test(NAME ${test} COMMAND windowfit_test)
    set(env ${ork_test_env})
    list(FILTER env EXCLUDE REGEX "^QT_QPA_PLATFORM=")
    set_tests_properties(${test} PROPERTIES TIMEOUT 120 ENVIRONMENT
      "${env};QT_QPA_PLATFORM=offscreen:configfile=${screen_file};FONTCONFIG_FILE=${ork_fonts}/${desktop}.conf;QT_SCALE_FACTOR=${scale};ORK_TEST_DESKTOP_FONT=${font};ORK_TEST_CJK_FONT=${cjk}")
  endforeach()
endforeach()
