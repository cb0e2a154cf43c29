# The framework's views: QR images decoded back with zbarimg, icons from the fake HTTPS service,
# the card and the Our Apps screen offscreen.
set(quorixui_dir ${CMAKE_CURRENT_LIST_DIR})
find_package(ZLIB REQUIRED)
foreach(t QRCode AppIconCache OurAppRow OurAppsView)
  px_add_test(tst_${t} SOURCES ${quorixui_dir}/tst_${t}.cpp ${quorixui_dir}/PromoTestSupport.h
              LIBS quorix_ui quorix_fake_service TIMEOUT 180)
endforeach()
# Compressed vector images, PNG chunks, JPEGs of every kind and lossless WebPs are made on the
# spot; ordinary WebPs by the encoders themselves (cwebp, img2webp, gif2webp, ImageMagick, Pillow).
find_package(JPEG REQUIRED)
target_sources(tst_AppIconCache PRIVATE ${quorixui_dir}/IconFixtures.h ${quorixui_dir}/WebPFixtures.h)
target_link_libraries(tst_AppIconCache PRIVATE ZLIB::ZLIB JPEG::JPEG)

# The Our Apps screen and the QR sheet as screenshots, for looking at (under Xvfb or offscreen).
add_executable(ourappsshots ${quorixui_dir}/ourappsshots.cpp ${quorixui_dir}/PromoTestSupport.h)
target_link_libraries(ourappsshots PRIVATE quorix_ui quorix_fake_service Qt6::Test)
target_include_directories(ourappsshots PRIVATE ${CMAKE_SOURCE_DIR}/tests/lab)
set_target_properties(ourappsshots PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
