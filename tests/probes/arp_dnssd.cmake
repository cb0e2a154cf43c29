# ARP sweep, neighbour table and DNS-SD browsing, resolving and registration.
px_add_test(tst_PXNeighbourTable SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_PXNeighbourTable.cpp LIBS pexora_probes)
px_add_test(tst_PXArpScanner SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_PXArpScanner.cpp LIBS pexora_probes TIMEOUT 60)
px_add_test(tst_PXDiscovery SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_PXDiscovery.cpp LIBS pexora_probes TIMEOUT 60)
px_add_test(tst_PXArpScannerLab SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_PXArpScannerLab.cpp
            LIBS pexora_probes pxtestlab LABELS lab TIMEOUT 90)

# The DNS-SD lab test starts its own system bus and Avahi daemon, so it runs with a private /run
# (tests/probes/private-run) inside the usual network namespace of its own.
add_executable(tst_PXDiscoveryLab ${CMAKE_CURRENT_LIST_DIR}/tst_PXDiscoveryLab.cpp)
target_link_libraries(tst_PXDiscoveryLab PRIVATE Qt6::Test pexora_probes pxtestlab)
target_compile_definitions(tst_PXDiscoveryLab PRIVATE
    PX_SOURCE_DIR="${CMAKE_SOURCE_DIR}" PX_BINARY_DIR="${CMAKE_BINARY_DIR}")
add_test(NAME tst_PXDiscoveryLab
         COMMAND ${PX_NETNS_RUN} ${CMAKE_CURRENT_LIST_DIR}/private-run $<TARGET_FILE:tst_PXDiscoveryLab>)
set_tests_properties(tst_PXDiscoveryLab PROPERTIES
    TIMEOUT 120
    LABELS lab
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;PX_SOURCE_DIR=${CMAKE_SOURCE_DIR};PX_BINARY_DIR=${CMAKE_BINARY_DIR}")
