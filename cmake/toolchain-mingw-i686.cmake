# Cross build for 32-bit Windows, the game's own platform, with MinGW-w64
# (Debian: g++-mingw-w64-i686, libz-mingw-w64-dev).
set(MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
