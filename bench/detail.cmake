# The detail screen's extended port scan next to nmap, in a lab of its own (bench/detail_ports.sh).
if(TARGET pexora_detail AND TARGET pxtestlab)
  add_executable(bench_detail_ports ${CMAKE_CURRENT_LIST_DIR}/bench_detail_ports.cpp)
  target_link_libraries(bench_detail_ports PRIVATE pexora_detail pxtestlab)
endif()
