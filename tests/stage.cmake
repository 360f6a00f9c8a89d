# levelsinline stage, run as a user runs it: a folder of good and bad files,
# the table as text, JSON and CSV, the progress line on a terminal, loudness
# against the EBU reference tone, staged copies (own format, ceiling, never
# over an input, nothing half-written on a full disk) and the pictures.
if(TARGET levelsinline)
  foreach(group Batch Loudness Copies Pictures)
    add_test(NAME stage_tool.${group}
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/stage_tool_test.py
              $<TARGET_FILE:levelsinline> ${group})
    set_tests_properties(stage_tool.${group} PROPERTIES LABELS tools)
  endforeach()
endif()
