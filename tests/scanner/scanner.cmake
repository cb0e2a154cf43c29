# The scanner: presentation snapshots, the snapshot stream, the scanner actor over a scripted probe
# set, the view model, and whole scans in the lab.
px_add_test(tst_PXScannerPresentation SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_PXScannerPresentation.cpp
            ${CMAKE_CURRENT_LIST_DIR}/PXTestItem.h LIBS pexora_engine)
px_add_test(tst_PXScanner SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_PXScanner.cpp LIBS pexora_engine TIMEOUT 60)
px_add_test(tst_PXScannerViewModel SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_PXScannerViewModel.cpp
            ${CMAKE_CURRENT_LIST_DIR}/PXTestItem.h LIBS pexora_engine TIMEOUT 60)

# Whole scans in the lab. The test starts its own system bus and Avahi daemon, so it runs with a
# private /run (tests/probes/private-run) inside the usual network namespace of its own.
# PXScanLab builds that lab, for the window's lab test too.
add_library(pxscanlab STATIC ${CMAKE_CURRENT_LIST_DIR}/PXScanLab.cpp ${CMAKE_CURRENT_LIST_DIR}/PXScanLab.h)
target_link_libraries(pxscanlab PUBLIC pxtestlab Qt6::Test)
target_include_directories(pxscanlab PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(pxscanlab PRIVATE PX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_executable(tst_PXScannerLab ${CMAKE_CURRENT_LIST_DIR}/tst_PXScannerLab.cpp)
target_link_libraries(tst_PXScannerLab PRIVATE Qt6::Test pexora_engine pxscanlab)
target_compile_definitions(tst_PXScannerLab PRIVATE
    PX_SOURCE_DIR="${CMAKE_SOURCE_DIR}" PX_BINARY_DIR="${CMAKE_BINARY_DIR}")
add_test(NAME tst_PXScannerLab
         COMMAND ${PX_NETNS_RUN} ${CMAKE_SOURCE_DIR}/tests/probes/private-run $<TARGET_FILE:tst_PXScannerLab>)
set_tests_properties(tst_PXScannerLab PROPERTIES
    TIMEOUT 180
    LABELS lab
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;PX_SOURCE_DIR=${CMAKE_SOURCE_DIR};PX_BINARY_DIR=${CMAKE_BINARY_DIR}")
