# The fake HTTPS service that the framework's tests share (see QuorixFakeService.h).
add_library(quorix_fake_service STATIC
    ${CMAKE_CURRENT_LIST_DIR}/QuorixFakeService.cpp ${CMAKE_CURRENT_LIST_DIR}/QuorixFakeService.h)
target_link_libraries(quorix_fake_service PUBLIC Qt6::Core Qt6::Network)
target_include_directories(quorix_fake_service PUBLIC ${CMAKE_CURRENT_LIST_DIR})
