# 32-bit Windows (PE32, Intel 386): the build the simulator loads.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(DRENNOMAR_MINGW_TRIPLE i686-w64-mingw32)
include("${CMAKE_CURRENT_LIST_DIR}/MingwToolchain.cmake")

# Double arithmetic in SSE2 registers, as every x86-64 build does it. On the
# x87 unit the compiler keeps 80-bit intermediates wherever it has registers
# for them, and which read-out flips at a compass point then depends on its
# register allocation. SSE2 rounds every operation to a double, so the
# module computes the same bits here as in every tested build. The
# processors that run the simulator all have SSE2.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
