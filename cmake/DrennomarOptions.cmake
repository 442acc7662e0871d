# Compiler settings shared by every target of the project.

# The module and the host meet only through panel/. Each side compiles with
# an include root of its own that holds just the folders it may see, so a
# gauge that includes a host header, or the host a gauge's internals, does
# not build. Tests, benchmarks and fuzzers see the whole tree.
set(DRENNOMAR_MODULE_FOLDERS module panel state navigation power switches attitude resources)
set(DRENNOMAR_HOST_FOLDERS host panel)
foreach(_side MODULE HOST)
  set(_root "${PROJECT_BINARY_DIR}/include-roots/${_side}")
  file(MAKE_DIRECTORY "${_root}")
  foreach(_folder IN LISTS DRENNOMAR_${_side}_FOLDERS)
    if(NOT EXISTS "${_root}/${_folder}")
      file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${_folder}" "${_root}/${_folder}" SYMBOLIC)
    endif()
  endforeach()
  set(DRENNOMAR_${_side}_INCLUDE_ROOT "${_root}")
endforeach()

# drennomar_target_defaults(<target> [MODULE|HOST]): warnings, sanitizers and
# the include root for one target: the module's side, the host's side, or
# (neither named) the whole tree.
function(drennomar_target_defaults target)
  if(ARGC GREATER 1)
    target_include_directories(${target} PUBLIC "${DRENNOMAR_${ARGV1}_INCLUDE_ROOT}")
  else()
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
  endif()
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    # g++ 12 at -O2 sees an overlapping copy in std::string's operator+ that
    # is not there (GCC bug 105329); later compilers keep the check.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
      target_compile_options(${target} PRIVATE -Wno-restrict)
    endif()
    if(DRENNOMAR_WARNINGS_AS_ERRORS)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  endif()
  if(DRENNOMAR_SANITIZE)
    # g++'s "undefined" leaves out the float-cast check; name it explicitly.
    set(_sanitize -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all
                  -fno-omit-frame-pointer)
    target_compile_options(${target} PRIVATE ${_sanitize})
    target_link_options(${target} PRIVATE ${_sanitize})
  endif()
  if(DRENNOMAR_BUILD_FUZZERS)
    # Coverage for the fuzzing engine everywhere; the engine's own main is
    # linked only into the fuzz programs (fuzz/CMakeLists.txt).
    set(_fuzz -fsanitize=fuzzer-no-link,address,undefined,float-cast-overflow
              -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_compile_options(${target} PRIVATE ${_fuzz}
      "-fsanitize-coverage-ignorelist=${PROJECT_SOURCE_DIR}/fuzz/coverage_ignore.txt")
    target_link_options(${target} PRIVATE ${_fuzz})
  endif()
endfunction()

if(DRENNOMAR_BUILD_FUZZERS AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "DRENNOMAR_BUILD_FUZZERS needs clang (the fuzz preset sets it)")
endif()
