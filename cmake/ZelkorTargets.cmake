# Common compile settings for every target of the project.
add_library(zelkor_options INTERFACE)
target_compile_options(zelkor_options INTERFACE -Wall -Wextra -Wpedantic)
if(ZELKOR_WERROR)
  target_compile_options(zelkor_options INTERFACE -Werror)
endif()
if(ZELKOR_SANITIZE)
  target_compile_options(zelkor_options INTERFACE -fsanitize=${ZELKOR_SANITIZE} -fno-omit-frame-pointer
                                                  -fno-sanitize-recover=all)
  target_link_options(zelkor_options INTERFACE -fsanitize=${ZELKOR_SANITIZE})
endif()
target_include_directories(zelkor_options INTERFACE ${PROJECT_SOURCE_DIR}/src)

# zelkor_library(NAME SOURCES... [DEPENDS libs...])
# One static library per subsystem folder; headers are included as "folder/header.h".
function(zelkor_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC zelkor_options ${ARG_DEPENDS})
endfunction()
