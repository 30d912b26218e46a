# boardsupport: NEON YUV conversion of a camera frame (through SIMDe on the
# host) against a plain scalar loop.
if(TARGET boardsupport_host)
  zqv_add_bench(bench_yuvneon SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_yuvneon.cpp
    LIBS boardsupport_host)
endif()
