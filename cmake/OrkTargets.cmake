# Helpers shared by the folders' CMakeLists.

# Warnings and, with ORK_SANITIZE, the sanitizers, for every target of ours.
# Libraries link it PUBLIC, so a program built on them gets the same flags
# (an instrumented static library needs the sanitizer at link time).
add_library(ork_build_flags INTERFACE)
target_compile_options(ork_build_flags INTERFACE -Wall -Wextra -Wshadow)
# Qt's strict string rules: every conversion between bytes, Latin-1 and
# UTF-16 is written out, and every connection names the object it lives with.
# The tests, which compare Qt strings with GoogleTest's literals, are exempt.
set(ork_product_code "$<NOT:$<STREQUAL:$<TARGET_PROPERTY:SOURCE_DIR>,${PROJECT_SOURCE_DIR}/tests>>")
target_compile_definitions(ork_build_flags INTERFACE
  "$<${ork_product_code}:QT_NO_CAST_FROM_ASCII;QT_NO_CAST_TO_ASCII;QT_NO_CAST_FROM_BYTEARRAY>"
  "$<${ork_product_code}:QT_NO_URL_CAST_FROM_STRING;QT_NO_CONTEXTLESS_CONNECT>")
if(NOT ORK_SANITIZE)
  # Hardening Debian expects of a packaged program: checked string and memory
  # functions (they need the optimiser), and no lazy binding.
  target_compile_definitions(ork_build_flags INTERFACE $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  target_link_options(ork_build_flags INTERFACE LINKER:-z,relro,-z,now)
endif()
if(ORK_SANITIZE)
  target_compile_options(ork_build_flags INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(ork_build_flags INTERFACE -fsanitize=address,undefined)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # Lets the fuzz targets see coverage of the code they call.
    target_compile_options(ork_build_flags INTERFACE -fsanitize=fuzzer-no-link)
  endif()
endif()

# Gives TARGET an include root that holds only the headers in its own source
# list, linked at their paths relative to ork_include_base (src/ or sim/, set
# by the folder above the libraries): a file that includes "link/usblink.h"
# compiles only if it links the library of src/link. A header missing from
# the list can't be included from another folder either.
function(ork_publish_headers target)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  file(REMOVE_RECURSE ${root})
  get_target_property(sources ${target} SOURCES)
  foreach(source ${sources})
    if(NOT source MATCHES "\\.h$")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
               OUTPUT_VARIABLE header)
    cmake_path(RELATIVE_PATH header BASE_DIRECTORY ${ork_include_base}
               OUTPUT_VARIABLE relative)
    cmake_path(GET relative PARENT_PATH folder)
    file(MAKE_DIRECTORY ${root}/${folder})
    file(CREATE_LINK ${header} ${root}/${relative} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PUBLIC ${root})
endfunction()
