# RTSP probe, TCP port probe and attached cameras.
px_add_test(tst_PXRtspProbeParsing SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_PXRtspProbeParsing.cpp LIBS pexora_probes)
px_add_test(tst_PXRtspProbe SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_PXRtspProbe.cpp
            LIBS pexora_probes pxtestlab LABELS lab TIMEOUT 120)
px_add_test(tst_PXPortScanner SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_PXPortScanner.cpp
            LIBS pexora_probes pxtestlab LABELS lab TIMEOUT 120)
px_add_test(tst_PXAttachedService SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_PXAttachedService.cpp LIBS pexora_probes)
