# Runs a drive with pictures twice, on the native module and on the 32-bit
# Windows module, each in a folder of its own (where pictures the script
# names go), and compares every PNG byte for byte.
#   -DPANEL=drennomar-panel -DMODULE=the 32-bit module -DSCRIPT=drive script
#   -DPRELOAD=library preloaded into both runs -DWORK_DIR=scratch folder
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK_DIR}")
set(ENV{LD_PRELOAD} "${PRELOAD}")
# A sanitizer runtime would otherwise insist on coming first.
set(ENV{ASAN_OPTIONS} "verify_asan_link_order=0:$ENV{ASAN_OPTIONS}")
foreach(side native pe32)
  set(args --panel default --out "${WORK_DIR}/${side}" --animate-every 0 --no-progress)
  if(side STREQUAL "pe32")
    list(PREPEND args --module "${MODULE}")
  endif()
  file(MAKE_DIRECTORY "${WORK_DIR}/${side}")
  execute_process(COMMAND "${PANEL}" ${args} "${SCRIPT}"
                  WORKING_DIRECTORY "${WORK_DIR}/${side}"
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${side} run failed (${status}):\n${out}\n${err}")
  endif()
  set(out_${side} "${out}")
endforeach()
if(NOT out_native STREQUAL out_pe32)
  message(FATAL_ERROR "the drives printed different lines:\n--- native\n${out_native}--- pe32\n${out_pe32}")
endif()

file(GLOB pictures RELATIVE "${WORK_DIR}/native" "${WORK_DIR}/native/*.png")
list(LENGTH pictures count)
if(count EQUAL 0)
  message(FATAL_ERROR "the native drive wrote no pictures")
endif()
set(problems "")
foreach(picture IN LISTS pictures)
  if(NOT EXISTS "${WORK_DIR}/pe32/${picture}")
    string(APPEND problems "  ${picture}: missing from the 32-bit module's drive\n")
    continue()
  endif()
  file(SHA256 "${WORK_DIR}/native/${picture}" a)
  file(SHA256 "${WORK_DIR}/pe32/${picture}" b)
  if(NOT a STREQUAL b)
    string(APPEND problems "  ${picture}: differs\n")
  endif()
endforeach()
if(problems)
  message(FATAL_ERROR "pictures of the two drives differ:\n${problems}")
endif()
message(STATUS "${count} pictures, identical")
