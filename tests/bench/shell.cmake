velmora_add_benchmark(bench_logview SOURCES bench_logview.cpp LIBS velmora_util)
set_target_properties(bench_logview PROPERTIES AUTOUIC_SEARCH_PATHS ${CMAKE_SOURCE_DIR}/ui)
