# The promoted-apps cache as the settings hold it, and the buttons built from what it decodes.
px_add_fuzzer(promo_cache SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_promo_cache.cpp LIBS quorix_promo)
