# Runs the seed probe twice with address randomisation off and the clock
# fixed, and fails unless the two runs hash the same texts differently:
#   cmake -DSETARCH=... -DPROBE=... -DFIXED_CLOCK=... -P check_seed.cmake
set(ENV{LD_PRELOAD} ${FIXED_CLOCK})
# The preloaded library is not the sanitizer runtime, which would otherwise
# want to be loaded first.
set(ENV{ASAN_OPTIONS} "$ENV{ASAN_OPTIONS}:verify_asan_link_order=0")
foreach(run first second)
  execute_process(COMMAND ${SETARCH} -R ${PROBE} RESULT_VARIABLE status OUTPUT_VARIABLE ${run})
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the probe failed (${status}): ${${run}}")
  endif()
endforeach()
string(REGEX MATCH "clock [^\n]*\nlibrary at [^\n]*" firstSetting "${first}")
string(REGEX MATCH "clock [^\n]*\nlibrary at [^\n]*" secondSetting "${second}")
string(REGEX MATCH "hashes [^\n]*" firstHashes "${first}")
string(REGEX MATCH "hashes [^\n]*" secondHashes "${second}")
if(firstSetting STREQUAL "" OR NOT firstSetting STREQUAL secondSetting)
  message(FATAL_ERROR "the runs did not share the clock and the load address, "
    "so they show nothing:\n${first}\n${second}")
endif()
if(firstHashes STREQUAL secondHashes)
  message(FATAL_ERROR "two runs with the same clock and load address hash alike:\n${first}")
endif()
