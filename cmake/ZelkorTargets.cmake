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
if(WIN32)
  # Every program is one self-contained executable: the C and C++ run-times and the threads
  # library are linked in, so nothing beside it has to be installed.
  target_compile_definitions(zelkor_options INTERFACE WIN32_LEAN_AND_MEAN NOMINMAX
                                                      _WIN32_WINNT=0x0601)
  target_link_options(zelkor_options INTERFACE -static)
endif()

# zelkor_library(NAME SOURCES... [DEPENDS libs...])
# One static library per subsystem folder; headers are included as "folder/header.h".
function(zelkor_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC zelkor_options ${ARG_DEPENDS})
endfunction()

# zelkor_embed_block(FILE SIZE SOURCE DEFINE)
# A carried file given to the build: nothing when FILE is empty. Otherwise FILE must have
# exactly SIZE bytes; they are written as a C initializer list next to SOURCE's objects, and
# SOURCE is compiled with DEFINE naming that list.
function(zelkor_embed_block file size source define)
  if(NOT file)
    return()
  endif()
  file(SIZE ${file} actual)
  if(NOT actual EQUAL size)
    message(FATAL_ERROR "${file} has ${actual} bytes; it must have ${size}")
  endif()
  file(READ ${file} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${define}.inc)
  file(WRITE ${out} "${bytes}\n")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  set_property(SOURCE ${source} APPEND PROPERTY COMPILE_DEFINITIONS ${define}="${out}")
endfunction()
