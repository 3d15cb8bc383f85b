# Runs one libFuzzer target briefly over its seed corpus, as a CTest smoke test.
#   cmake -DFUZZER=<binary> -DCORPUS=<seed dir> [-DSECONDS=5] -P run_fuzzer.cmake
# New inputs, crash artifacts and any file the target writes go to a scratch folder
# under the system's temporary folder, never into the source or build tree; the folder
# is removed when the run passes and kept (its path printed) when it finds a fault.
if(NOT FUZZER OR NOT CORPUS)
  message(FATAL_ERROR "FUZZER and CORPUS must be given")
endif()
if(NOT EXISTS "${FUZZER}")
  message(FATAL_ERROR "${FUZZER} was not built")
endif()
if(NOT SECONDS)
  set(SECONDS 5)
endif()
if(DEFINED ENV{TMPDIR} AND IS_DIRECTORY "$ENV{TMPDIR}")
  set(tmp "$ENV{TMPDIR}")
else()
  set(tmp "/tmp")
endif()
get_filename_component(name "${FUZZER}" NAME)
string(RANDOM LENGTH 10 tag)
set(scratch "${tmp}/${name}-${tag}")
file(MAKE_DIRECTORY "${scratch}/new" "${scratch}/work")

# -rss_limit_mb: a reader that expands its input without bound fails here, not the machine.
execute_process(
  COMMAND "${FUZZER}" -max_total_time=${SECONDS} -rss_limit_mb=1024 -timeout=10
          -print_final_stats=1 "-artifact_prefix=${scratch}/" "${scratch}/new" "${CORPUS}"
  WORKING_DIRECTORY "${scratch}/work"
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${name} found a fault (exit ${rc}); its input is kept in ${scratch}/")
endif()
file(REMOVE_RECURSE "${scratch}")
