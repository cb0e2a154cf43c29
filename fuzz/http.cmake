# The readers of what web servers and UPnP devices send: SSDP answers, UPnP descriptions, web
# pages (title and terms) and HTTP responses.
px_add_fuzzer(ssdp_answer SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_ssdp_answer.cpp LIBS pexora_probes)
px_add_fuzzer(upnp_description SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_upnp_description.cpp LIBS pexora_probes)
px_add_fuzzer(web_page SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_web_page.cpp LIBS pexora_probes)
px_add_fuzzer(http_response SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_http_response.cpp LIBS pexora_probes)
