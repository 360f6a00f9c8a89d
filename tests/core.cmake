# Capture engine: meter and analysis on worked examples. The analysis is
# checked against an independent implementation through the analyze tool
# below (tests/reference_analyze.py).
lil_test(core_tests
  SOURCES core_analysis_test.cpp core_meter_test.cpp
  LIBS vuvir)

# The analyze and demo subcommands, run as a user runs them; the Reference
# case compares analyze --json with tests/reference_analyze.py on recordings
# from Debian's alsa-utils and sound-theme-freedesktop packages.
if(TARGET levelsinline)
  foreach(group BadInput Decisions Files Reference)
    add_test(NAME analyze_tool.${group}
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/analyze_tool_test.py
              $<TARGET_FILE:levelsinline> ${group})
  endforeach()
endif()
