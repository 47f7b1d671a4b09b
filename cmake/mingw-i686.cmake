# Cross-compiling the 32-bit Windows executable with Debian's MinGW-w64 toolchain. The
# posix-threads variant is the one whose C++ runtime has std::thread and std::mutex.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(ZELKOR_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${ZELKOR_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZELKOR_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${ZELKOR_MINGW_PREFIX}-windres)

# Only the cross toolchain's own headers and libraries: the host's /usr/include holds glibc's.
set(CMAKE_FIND_ROOT_PATH /usr/${ZELKOR_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs and build-time helpers run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
