# The RTSP probe's reply reader.
px_add_fuzzer(rtsp_reply SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_rtsp_reply.cpp LIBS pexora_probes)
