# Merging a scan's items into device records runs for every snapshot.
find_package(benchmark QUIET)
if(benchmark_FOUND)
  add_executable(bench_merge ${CMAKE_CURRENT_LIST_DIR}/bench_merge.cpp)
  target_link_libraries(bench_merge PRIVATE pexora_engine benchmark::benchmark)
endif()
