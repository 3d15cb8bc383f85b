# HCI decode throughput beside the 2 Mbaud line rate.
velmora_add_benchmark(bench_hci SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_hci.cpp LIBS velmora_hci velmora_link)
target_compile_definitions(bench_hci PRIVATE CMDEVTLIST_DIR="${CMAKE_SOURCE_DIR}/cmdEvtList")
