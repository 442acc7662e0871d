# Windows cross builds: the resource compiler, and where the build can run
# what it built.
#
# Both builds run their programs (the panel host, the test programs) under
# wine through a small wrapper, bin/wine-run, that gives every run the same
# quiet prefix inside the build tree: the 64-bit build under wine64, the
# 32-bit build under 32-bit wine (Debian: wine32:i386), so the module that
# ships computes on the real processor, x87 unit and all.
if(NOT WIN32)
  return()
endif()

# The library's bitmaps and version block come from the resource script,
# compiled by the toolchain's windres.
enable_language(RC)

# Every program and library carries its C and C++ runtimes with it, so that
# Windows (or wine) needs no MinGW DLL beside it.
add_link_options(-static)

if(NOT CMAKE_CROSSCOMPILING)
  return()
endif()

# Debian keeps wine's loaders out of PATH, under /usr/lib/wine: wine64 for
# 64-bit programs, wine (from wine32:i386) for 32-bit ones.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(_wine_names wine64)
  set(_wine_package wine64)
  set(DRENNOMAR_WINE_ARCH win64)
else()
  set(_wine_names wine wine32)
  set(_wine_package "wine32:i386")
  set(DRENNOMAR_WINE_ARCH win32)
endif()
find_program(DRENNOMAR_WINE NAMES ${_wine_names} PATHS /usr/lib/wine /usr/lib64/wine /usr/lib/i386-linux-gnu/wine
             NO_DEFAULT_PATH DOC "the wine loader that runs this build's programs")
if(NOT DRENNOMAR_WINE)
  message(STATUS "${_wine_package} not found: the Windows programs are built but not run")
  return()
endif()

get_filename_component(_wine_dir "${DRENNOMAR_WINE}" DIRECTORY)
find_program(DRENNOMAR_WINESERVER NAMES wineserver wineserver64 wineserver32 HINTS "${_wine_dir}"
             PATHS /usr/lib/wine /usr/lib64/wine DOC "wineserver of that wine")
if(NOT DRENNOMAR_WINESERVER)
  message(STATUS "wineserver not found: the Windows programs are built but not run")
  return()
endif()

set(DRENNOMAR_WINEPREFIX "${PROJECT_BINARY_DIR}/wineprefix")
set(DRENNOMAR_WINE_RUN "${PROJECT_BINARY_DIR}/wine-run")
configure_file("${CMAKE_CURRENT_LIST_DIR}/wine-run.in" "${DRENNOMAR_WINE_RUN}"
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE
               @ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR "${DRENNOMAR_WINE_RUN}")
# Tests that run a program through it require this CTest fixture, which
# starts wine first and stops its server afterwards (tests/windows).
set(DRENNOMAR_EMULATOR_FIXTURE wine)
message(STATUS "Windows programs run through ${DRENNOMAR_WINE_RUN} (${DRENNOMAR_WINE})")
