# ONVIF WS-Discovery: messages, device information and the prober against lab peers.
set(onvif_dir ${CMAKE_CURRENT_LIST_DIR}/onvif)
px_add_test(tst_WSDiscoveryMessage SOURCES ${onvif_dir}/tst_WSDiscoveryMessage.cpp LIBS pexora_probes LABELS unit)
px_add_test(tst_OnvifDeviceInformation SOURCES ${onvif_dir}/tst_OnvifDeviceInformation.cpp LIBS pexora_probes LABELS unit)
if(EXISTS ${onvif_dir}/tst_OnvifDeviceProberLab.cpp)
  px_add_test(tst_OnvifDeviceProberLab SOURCES ${onvif_dir}/tst_OnvifDeviceProberLab.cpp
              LIBS pexora_probes pxtestlab LABELS lab TIMEOUT 300)
endif()
