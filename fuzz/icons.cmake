# The walk of an icon file's bytes before any image decoder reads them (PNG chunks, JPEG
# markers, GIF blocks and codes, WebP chunks and lossless prefix codes). Built from its own
# sources, which need nothing but Qt Core.
px_add_fuzzer(icon_bytes SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_icon_bytes.cpp ${CMAKE_SOURCE_DIR}/QuorixUI/IconBytes.cpp
              ${CMAKE_SOURCE_DIR}/QuorixUI/WebPLossless.cpp LIBS Qt6::Core)
target_include_directories(fuzz_icon_bytes PRIVATE ${CMAKE_SOURCE_DIR})
