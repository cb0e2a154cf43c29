# The framework's readers of the service's answers and of its own stored records.
px_add_fuzzer(wire_records SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_wire_records.cpp LIBS quorix_core)
