# The editor's input logic without a window: the rename field's text, the
# input rules with a recording stand-in for the instance, and commands posted
# into real registry segments under test names.
lil_test(editor_logic_test
  SOURCES editor_logic_test.cpp
  LIBS lil_editor_logic
  LABELS editor shm)

# The frame budget the editors of a process share, on a clock of the test's.
lil_test(editor_frame_budget_test
  SOURCES editor_frame_budget_test.cpp
  LIBS lil_editor_logic
  LABELS editor)

# The same logic on a real instance through its EditorOps: host gestures as
# a component handler records them, sizes and names as the instance takes
# them.
if(TARGET levelsinline_plugin)
  lil_test(editor_instance_test
    SOURCES editor_instance_test.cpp
    LIBS lil_editor_logic levelsinline_plugin vst3host
    LABELS editor plugin)
endif()

# The editor. Window-free: the panel state of a frame against a registry
# segment of the test's own, and the sizing rules against a fake window glue
# (no X server needed).
if(TARGET levelsinline_editor)
  lil_test(editor_state_test
    SOURCES editor_state_test.cpp
    LIBS lil_bundle_wiring levelsinline_plugin levelsinline_editor vst3host
    LABELS editor)
  target_compile_definitions(editor_state_test PRIVATE LIL_TOOL="$<TARGET_FILE:levelsinline>")
  add_dependencies(editor_state_test levelsinline)
endif()

# A steady frame allocates nothing (the test's allocator counts).
if(TARGET levelsinline_editor)
  lil_test(editor_steady_frame_test
    SOURCES editor_steady_frame_test.cpp plugin_rt_guard.cpp
    LIBS levelsinline_plugin levelsinline_editor liui_panel lil_offscreen vst3host
    LABELS editor gl)
endif()

# In a real X server: Xvfb of each test process's own (-displayfd), skipped
# only when Xvfb is not installed. The window's pixels against the offscreen
# render (EGL), the window glue and the X error trap, open/close leaks, faults.
if(TARGET levelsinline_editor AND TARGET vst3host_x11)
  find_package(X11 REQUIRED)
  lil_test(editor_window_test
    SOURCES editor_window_test.cpp
    LIBS lil_bundle_wiring levelsinline_plugin levelsinline_editor lil_x11_glue vst3host_x11 liui_panel_image
         X11::X11
    LABELS editor)
endif()

# levelsinline gui from the outside, in an Xvfb of its own: opens, shows the
# panel the offscreen renderer draws for the same state, keeps its aspect when
# the window is resized, closes cleanly.
if(TARGET levelsinline_vst3 AND TARGET levelsinline)
  add_test(NAME gui_tool
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/gui_tool_test.py
            $<TARGET_FILE:levelsinline> $<TARGET_FILE_DIR:levelsinline_vst3>/../..
            ${CMAKE_CURRENT_BINARY_DIR}/gui-tool-work)
  set_tests_properties(gui_tool PROPERTIES
    LABELS "editor;x11;tools"
    TIMEOUT 300
    SKIP_RETURN_CODE 77
    PASS_REGULAR_EXPRESSION "GUI-TOOL-PASS")
endif()

# The editor in a user's hands: levelsinline gui and other instances
# (levelsinline play) on a segment of the test's own, driven by xdotool in an
# Xvfb of its own; the results read from the host's log, the instances' rows
# and the saved state.
if(TARGET levelsinline_vst3 AND TARGET levelsinline)
  add_test(NAME gui_input
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/gui_input_test.py
            $<TARGET_FILE:levelsinline> $<TARGET_FILE_DIR:levelsinline_vst3>/../..
            ${CMAKE_CURRENT_BINARY_DIR}/gui-input-work)
  set_tests_properties(gui_input PROPERTIES
    LABELS "editor;x11;tools"
    TIMEOUT 600
    SKIP_RETURN_CODE 77
    PASS_REGULAR_EXPRESSION "GUI-INPUT-PASS")
endif()
