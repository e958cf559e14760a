# Cross build of the Windows program with Debian's MinGW-w64 compiler
# (g++-mingw-w64-x86-64-posix):
#   cmake -S . -B build/mingw -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TONLEIM_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TONLEIM_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TONLEIM_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TONLEIM_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${TONLEIM_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# One file, no DLLs beside it: the C and C++ runtimes and winpthread are
# linked in; only the system's own DLLs are imported.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Windows 7 and later (LCMapStringEx, CompareStringEx).
add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601 UNICODE _UNICODE)
