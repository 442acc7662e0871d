# Builds the 32-bit Windows module with the windows-x86 preset, so that the
# tests of a native build run the very file that ships:
#   cmake -DSOURCE_DIR=... -P build_module.cmake
# Configures the preset's build folder the first time only.
cmake_minimum_required(VERSION 3.25)

if(NOT EXISTS "${SOURCE_DIR}/build/windows-x86/CMakeCache.txt")
  execute_process(COMMAND "${CMAKE_COMMAND}" --preset windows-x86
                  WORKING_DIRECTORY "${SOURCE_DIR}" OUTPUT_QUIET RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "configuring the windows-x86 preset failed")
  endif()
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build --preset windows-x86 --target drennomar_module
                WORKING_DIRECTORY "${SOURCE_DIR}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "building the 32-bit module (preset windows-x86) failed")
endif()
