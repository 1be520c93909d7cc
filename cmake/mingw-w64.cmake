# Cross-compiles for Windows with mingw-w64. BRDSHUFL_MINGW_ARCH (x86_64 or i686, set by the
# windows64 and windows32 presets) picks the compiler; the -posix compilers, because the default
# thread model of mingw-w64 has no std::thread and std::mutex. Everything is linked statically,
# so that the programs need no DLL beyond Windows's own.
set(CMAKE_SYSTEM_NAME Windows)
if(NOT BRDSHUFL_MINGW_ARCH)
  set(BRDSHUFL_MINGW_ARCH x86_64)
endif()
set(CMAKE_SYSTEM_PROCESSOR ${BRDSHUFL_MINGW_ARCH})
set(mingw_triple ${BRDSHUFL_MINGW_ARCH}-w64-mingw32)
set(CMAKE_CXX_COMPILER ${mingw_triple}-g++-posix)
set(CMAKE_C_COMPILER ${mingw_triple}-gcc-posix)
set(CMAKE_RC_COMPILER ${mingw_triple}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# The tests run under wine (wine64 for the 64-bit build).
if(BRDSHUFL_MINGW_ARCH STREQUAL "x86_64" AND EXISTS /usr/lib/wine/wine64)
  set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
else()
  find_program(BRDSHUFL_WINE wine)
  if(BRDSHUFL_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${BRDSHUFL_WINE})
  endif()
endif()
