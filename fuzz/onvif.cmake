# The ONVIF readers of device input: WS-Discovery replies and GetDeviceInformation answers.
px_add_fuzzer(wsdiscovery_reader SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_wsdiscovery_reader.cpp LIBS pexora_probes)
px_add_fuzzer(onvif_device_information SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_onvif_device_information.cpp LIBS pexora_probes)
