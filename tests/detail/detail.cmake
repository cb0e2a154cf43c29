# The device detail screen: its models headless and against lab peers, its widgets offscreen,
# and a screenshot tool for a look under Xvfb.
set(px_detail_test_dir ${CMAKE_CURRENT_LIST_DIR})

px_add_test(tst_PXPortScanLab SOURCES ${px_detail_test_dir}/tst_PXPortScanLab.cpp
            LIBS pexora_detail pxtestlab LABELS lab TIMEOUT 120)
target_include_directories(tst_PXPortScanLab PRIVATE ${px_detail_test_dir})

px_add_test(tst_WebDetailsModelLab SOURCES ${px_detail_test_dir}/tst_WebDetailsModelLab.cpp
            ${px_detail_test_dir}/../probes/http/PXHttpLabSupport.cpp
            LIBS pexora_detail pxtestlab LABELS lab TIMEOUT 120)

# The detail screen of a camera with fakes for the network, for screenshots under Xvfb.
add_executable(pxdetail_shot ${px_detail_test_dir}/pxdetail_shot.cpp)
target_link_libraries(pxdetail_shot PRIVATE pexora_detail)
target_include_directories(pxdetail_shot PRIVATE ${px_detail_test_dir} ${CMAKE_SOURCE_DIR}/tests/lab)
set_target_properties(pxdetail_shot PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

px_add_test(tst_PXDetailRules SOURCES ${px_detail_test_dir}/tst_PXDetailRules.cpp LIBS pexora_detail)
target_include_directories(tst_PXDetailRules PRIVATE ${px_detail_test_dir})
px_add_test(tst_PXScannerDetailModel SOURCES ${px_detail_test_dir}/tst_PXScannerDetailModel.cpp LIBS pexora_detail)
target_include_directories(tst_PXScannerDetailModel PRIVATE ${px_detail_test_dir})
px_add_test(tst_PXScannerDetailView SOURCES ${px_detail_test_dir}/tst_PXScannerDetailView.cpp LIBS pexora_detail)
target_include_directories(tst_PXScannerDetailView PRIVATE ${px_detail_test_dir})
