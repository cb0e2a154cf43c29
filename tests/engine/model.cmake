# The scan model: verdict vocabulary, items, device records and merge, probe item types, policy.
px_add_test(tst_PXScanVocabulary SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_PXScanVocabulary.cpp LIBS pexora_engine)
px_add_test(tst_PXDeviceRecord SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_PXDeviceRecord.cpp
            ${CMAKE_SOURCE_DIR}/tests/lab/PXFakeItem.h LIBS pexora_engine)
px_add_test(tst_PXProbeItems SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_PXProbeItems.cpp LIBS pexora_engine)
px_add_test(tst_PXScanPolicy SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_PXScanPolicy.cpp LIBS pexora_engine TIMEOUT 60)
