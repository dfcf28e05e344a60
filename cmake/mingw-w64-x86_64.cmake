# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 compilers.
#
# The -posix variants: a static Qt built with them carries their C++ runtime
# (the thread model is part of its ABI), so everything linked against it must
# use the same ones. Everything is linked statically, so that the programs
# need no MinGW runtime DLL beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TOLMA_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TOLMA_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOLMA_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TOLMA_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TOLMA_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# Release programs carry no symbols: the launcher carries three of them.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
