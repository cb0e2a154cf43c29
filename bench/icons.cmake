# What refusing a hostile app icon costs: a compressed vector image and rasters whose headers
# declare enormous sides, each handed to the icon decoder as the download would.
if(TARGET quorix_ui)
  find_package(ZLIB REQUIRED)
  add_executable(bench_icon_refusal ${CMAKE_CURRENT_LIST_DIR}/bench_icon_refusal.cpp)
  target_link_libraries(bench_icon_refusal PRIVATE quorix_ui ZLIB::ZLIB)
endif()
