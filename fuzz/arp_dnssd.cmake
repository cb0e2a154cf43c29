# The neighbour table's netlink parser and the DNS-SD TXT record decoder.
px_add_fuzzer(neighbour_table SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_neighbour_table.cpp LIBS pexora_probes)
px_add_fuzzer(txt_record SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_txt_record.cpp LIBS pexora_probes)
