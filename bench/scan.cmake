# pxscan: one headless scan with the real probes, its final snapshot and timings as JSON. A lab
# and benchmark tool (bench/scan_lab.sh), not part of the application.
add_executable(pxscan ${CMAKE_CURRENT_LIST_DIR}/pxscan.cpp)
target_link_libraries(pxscan PRIVATE pexora_engine)
