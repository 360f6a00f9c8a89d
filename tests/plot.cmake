# The tools' pictures: analyze --plot run as a user runs it on crafted
# recordings, its pixels found where the picture's own frame puts them and
# its printed figures checked against analyze --json.
if(TARGET levelsinline)
  lil_test(plot_tool_test SOURCES plot_tool_test.cpp LIBS lil_plot lil_json LABELS tools gl)
  target_compile_definitions(plot_tool_test PRIVATE LIL_TOOL="$<TARGET_FILE:levelsinline>")
  add_dependencies(plot_tool_test levelsinline)
endif()
