# What refusing a hostile app icon costs: a compressed vector image, rasters whose headers declare
# enormous sides, PNG text chunks that inflate, JPEGs whose scans cost memory or time and GIFs
# whose codes expand far past the frame, each handed to the icon decoder as the download would. The inputs are made with the icon tests'
# fixtures.
if(TARGET quorix_ui)
  find_package(ZLIB REQUIRED)
  find_package(JPEG REQUIRED)
  add_executable(bench_icon_refusal ${CMAKE_CURRENT_LIST_DIR}/bench_icon_refusal.cpp
                 ${CMAKE_SOURCE_DIR}/tests/quorixui/IconFixtures.h ${CMAKE_SOURCE_DIR}/tests/quorixui/WebPFixtures.h)
  target_include_directories(bench_icon_refusal PRIVATE ${CMAKE_SOURCE_DIR}/tests/quorixui)
  target_link_libraries(bench_icon_refusal PRIVATE quorix_ui ZLIB::ZLIB JPEG::JPEG)
endif()
