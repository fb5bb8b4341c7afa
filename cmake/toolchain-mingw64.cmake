# Cross-building for 64-bit Windows with Debian's mingw-w64 (the POSIX thread
# model, which std::thread and std::mutex need).
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake
#
# The programs are linked statically against libgcc, libstdc++ and winpthread,
# so an .exe runs on Windows, or under Wine, with no DLLs beside it. Tests run
# through Wine when it is installed.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MORVICK_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MORVICK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MORVICK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MORVICK_MINGW_TRIPLE}-windres)

# Only the mingw sysroot is searched for libraries, headers and packages; the
# host's /usr/include must never reach the cross compiler.
set(CMAKE_FIND_ROOT_PATH /usr/${MORVICK_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -static takes winpthread as an archive too; the two -static-lib* flags alone
# would leave libwinpthread-1.dll as a run-time dependency.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

find_program(MORVICK_WINE NAMES wine wine64)
if(MORVICK_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MORVICK_WINE})
endif()
