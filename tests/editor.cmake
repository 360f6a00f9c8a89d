# The editor. Window-free: the panel state of a frame against a registry
# segment of the test's own, and the sizing rules against a fake window glue
# (no X server needed).
if(TARGET levelsinline_editor)
  lil_test(editor_logic_test
    SOURCES editor_logic_test.cpp
    LIBS levelsinline_plugin levelsinline_editor vst3host
    LABELS editor)
  target_compile_definitions(editor_logic_test PRIVATE LIL_TOOL="$<TARGET_FILE:levelsinline>")
  add_dependencies(editor_logic_test levelsinline)
endif()
