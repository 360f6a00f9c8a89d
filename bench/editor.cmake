# The editor's frame: the panel state with 64 live slots, drawPanel's NanoVG
# work, and the whole tick in a real window (an Xvfb of its own; the window
# cases are skipped without Xvfb), shown and hidden, as shares of a 60 Hz
# frame.
if(TARGET levelsinline_editor AND TARGET vst3host_x11)
  lil_bench(editor_bench SOURCES editor_bench.cpp
    LIBS lil_bundle_wiring levelsinline_plugin levelsinline_editor vst3host_x11 liui_panel)
  target_include_directories(editor_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
endif()
