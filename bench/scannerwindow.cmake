# The device list applying snapshots of growing networks (first build, then one changed device).
if(TARGET pexora_ui)
  add_executable(bench_scannerlist ${CMAKE_CURRENT_LIST_DIR}/bench_scannerlist.cpp)
  target_link_libraries(bench_scannerlist PRIVATE pexora_ui)
endif()
