# HCI decode throughput beside the 2 Mbaud line rate; what the composer's largest tables cost.
velmora_add_benchmark(bench_hci SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_hci.cpp LIBS velmora_window)
target_compile_definitions(bench_hci PRIVATE CMDEVTLIST_DIR="${CMAKE_SOURCE_DIR}/cmdEvtList")
