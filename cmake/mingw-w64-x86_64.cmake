# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (posix thread
# model, so that std::thread works). Programs link statically and need only
# the system's DLLs; build-time helpers and tests run through wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ZORV_MINGW x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${ZORV_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZORV_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${ZORV_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZORV_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(ZORV_WINE NAMES wine)
if(ZORV_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZORV_WINE})
endif()

# zlib as its static library, not the import library of its DLL.
set(ZLIB_USE_STATIC_LIBS ON)
