# The editor's input logic without a window: the rename field's text, the
# input rules with a recording stand-in for the instance, and commands posted
# into real registry segments under test names.
lil_test(editor_logic_test
  SOURCES editor_logic_test.cpp
  LIBS lil_editor_logic
  LABELS editor shm)
