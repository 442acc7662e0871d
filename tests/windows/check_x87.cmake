# Checks that the module's own code does its arithmetic in SSE2 and never on
# the x87 unit, whose 80-bit intermediates would make the 32-bit library
# compute other read-outs than every tested build.
#
# The link map names the object file of every piece of .text. The pieces of
# the module's own objects (the gauge callbacks, routines and handlers, and
# what they inline) are disassembled one by one and must hold no x87
# arithmetic. Loading a double into st(0) to return it (fld) and storing it
# (fstp) are the calling convention's, not arithmetic, and are allowed. The
# C runtime's pieces (MinGW's static libraries: cos and atan2 among them)
# are not checked: they are the platform's.
#
# cmake -DOBJDUMP=... -DLIBRARY=Drennomar.gau -DMAP=Drennomar.map -P check_x87.cmake
cmake_minimum_required(VERSION 3.25)

foreach(var OBJDUMP LIBRARY MAP)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_x87.cmake needs -D${var}=...")
  endif()
endforeach()

set(arithmetic "f2xm1|fabs|fadd|faddp|fchs|fcos|fdiv|fdivp|fdivr|fdivrp|fiadd|fidiv|fidivr|fimul|fisub|fisubr|fmul|fmulp|fpatan|fprem|fprem1|fptan|frndint|fscale|fsin|fsincos|fsqrt|fsub|fsubp|fsubr|fsubrp|fxtract|fyl2x|fyl2xp1")

file(STRINGS "${MAP}" lines)
set(pending "")
set(ranges "")
foreach(line IN LISTS lines)
  # A long section name stands alone, its address and size on the next line.
  if(pending)
    set(line "${pending} ${line}")
    set(pending "")
  endif()
  if(line MATCHES "^ (\\.text[^ ]*)$")
    set(pending "${line}")
    continue()
  endif()
  if(line MATCHES "^ \\.text[^ ]* +0x([0-9a-f]+) +0x([0-9a-f]+) +(CMakeFiles/[^ ]+\\.obj\\))$")
    set(start "${CMAKE_MATCH_1}")
    set(size "${CMAKE_MATCH_2}")
    set(object "${CMAKE_MATCH_3}")
    math(EXPR size_value "0x${size}")
    if(size_value GREATER 0 AND NOT start MATCHES "^0+$")
      math(EXPR stop "0x${start} + 0x${size}" OUTPUT_FORMAT HEXADECIMAL)
      list(APPEND ranges "0x${start},${stop},${object}")
    endif()
  endif()
endforeach()

list(LENGTH ranges count)
if(count EQUAL 0)
  message(FATAL_ERROR "${MAP} names no .text of the module's own objects")
endif()

set(problems "")
set(checked 0)
foreach(range IN LISTS ranges)
  string(REPLACE "," ";" parts "${range}")
  list(GET parts 0 start)
  list(GET parts 1 stop)
  list(GET parts 2 object)
  execute_process(COMMAND "${OBJDUMP}" -d --no-show-raw-insn "--start-address=${start}"
                          "--stop-address=${stop}" "${LIBRARY}"
                  OUTPUT_VARIABLE text RESULT_VARIABLE status ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -d failed on ${LIBRARY}: ${err}")
  endif()
  string(REGEX MATCHALL "\n *[0-9a-f]+:\t[^\n]*" instructions "${text}")
  foreach(instruction IN LISTS instructions)
    math(EXPR checked "${checked} + 1")
    if(instruction MATCHES ":\t(${arithmetic})[lsq]?( |$)")
      string(STRIP "${instruction}" instruction)
      string(APPEND problems "  ${object}: ${instruction}\n")
    endif()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "x87 arithmetic in the module's own code:\n${problems}")
endif()
message(STATUS "${count} pieces of the module's own .text, ${checked} instructions: no x87 arithmetic")
