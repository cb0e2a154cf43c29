# The design system: pure rules table by table, and the gallery rendered and probed.
set(PX_ICON_CODEPOINTS /usr/share/fonts-material-design-icons-iconfont/scss/_variables.scss)

px_add_test(tst_PXThemeTokens SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_PXThemeTokens.cpp LIBS pexora_ui)
target_compile_definitions(tst_PXThemeTokens PRIVATE PX_ICON_CODEPOINTS="${PX_ICON_CODEPOINTS}")
px_add_test(tst_PXBackground SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_PXBackground.cpp LIBS pexora_ui)
px_add_test(tst_PXComponents SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_PXComponents.cpp LIBS pexora_ui)
px_add_test(tst_PXGauges SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_PXGauges.cpp LIBS pexora_ui)
px_add_test(tst_PXButtons SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_PXButtons.cpp LIBS pexora_ui)
px_add_test(tst_PXRadar SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_PXRadar.cpp LIBS pexora_ui)
px_add_test(tst_StatusPill SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_StatusPill.cpp LIBS pexora_ui)
px_add_test(tst_PXMotion SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_PXMotion.cpp LIBS pexora_ui)

# The gallery window: every component in its states, for screenshots and the pixel probes.
add_library(pxgallery_view STATIC ${CMAKE_CURRENT_LIST_DIR}/PXGallery.cpp ${CMAKE_CURRENT_LIST_DIR}/PXGallery.h)
target_link_libraries(pxgallery_view PUBLIC pexora_ui)
add_executable(pxgallery ${CMAKE_CURRENT_LIST_DIR}/pxgallery.cpp)
target_link_libraries(pxgallery PRIVATE pxgallery_view)
set_target_properties(pxgallery PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
px_add_test(tst_PXGallery SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_PXGallery.cpp LIBS pxgallery_view)
