# Cross build for 32-bit Windows with Debian's mingw-w64: the release build,
# since a program loads only a client library of its own bitness and the
# operators' Firebird 2.x installations are very often 32-bit ones. Its
# tests run under 32-bit Wine (Debian's wine32 of the i386 architecture).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(MINGW_TRIPLET i686-w64-mingw32)
set(MINGW_WINE_LOADER /usr/lib/wine/wine)
include(${CMAKE_CURRENT_LIST_DIR}/MingwToolchain.cmake)
