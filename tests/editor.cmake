# The editor's input logic without a window: the rename field's text, the
# input rules with a recording stand-in for the instance, and commands posted
# into real registry segments under test names.
lil_test(editor_logic_test
  SOURCES editor_logic_test.cpp
  LIBS lil_editor_logic
  LABELS editor shm)

# The same logic on a real instance through PluginOps: host gestures as a
# component handler records them, sizes and names as the instance takes them.
if(TARGET levelsinline_plugin)
  lil_test(editor_instance_test
    SOURCES editor_instance_test.cpp
    LIBS lil_editor_logic levelsinline_plugin vst3host
    LABELS editor plugin)
endif()
