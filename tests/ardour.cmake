# The real host: Ardour 7 loads the built bundle headlessly (scanner, a
# session on the Dummy backend, a mono and a stereo track, realtime recording
# through the plug-in, save and reload). Skipped (not failed) when Ardour is
# not installed; scripts/install-deps.sh --tests installs it. Each run has a
# registry segment of its own, so the tests meet no other instances.
if(TARGET levelsinline_vst3)
  add_test(NAME ardour_host
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/ardour/run_ardour_test.py
            --work ${CMAKE_CURRENT_BINARY_DIR}/ardour-work
            --bundle $<TARGET_FILE_DIR:levelsinline_vst3>/../..)
  set_tests_properties(ardour_host PROPERTIES
    LABELS "ardour;host"
    TIMEOUT 300
    SKIP_RETURN_CODE 77)
endif()

# Capture all from outside while Ardour plays two tracks in real time: rows
# under Ardour's track names, results staged as `analyze` finds them, saved
# with the session and staged again after a reload (about 30 s).
if(TARGET levelsinline_vst3 AND TARGET levelsinline)
  add_test(NAME ardour_remote
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/ardour/run_ardour_remote_test.py
            --work ${CMAKE_CURRENT_BINARY_DIR}/ardour-remote-work
            --bundle $<TARGET_FILE_DIR:levelsinline_vst3>/../..
            --tool $<TARGET_FILE:levelsinline>)
  set_tests_properties(ardour_remote PROPERTIES
    LABELS "ardour;host"
    TIMEOUT 600
    SKIP_RETURN_CODE 77
    PASS_REGULAR_EXPRESSION "ARDOUR-REMOTE-PASS")
endif()

# Ardour's own GUI under Xvfb opens our editor in its plug-in window: the
# embedded view is ours, at the panel's size, and shows the panel; a knob
# drag marks the session modified, a rename typed into the editor and a
# Capture clicked while the track plays reach the instance and the saved
# session; closing the window and quitting Ardour leave no crash. Its own
# registry segment.
if(TARGET levelsinline_vst3 AND TARGET levelsinline)
  add_test(NAME ardour_gui
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/ardour/run_ardour_gui_test.py
            --work ${CMAKE_CURRENT_BINARY_DIR}/ardour-gui-work
            --bundle $<TARGET_FILE_DIR:levelsinline_vst3>/../..
            --tool $<TARGET_FILE:levelsinline>)
  set_tests_properties(ardour_gui PROPERTIES
    LABELS "ardour;host;x11;editor"
    TIMEOUT 600
    SKIP_RETURN_CODE 77
    PASS_REGULAR_EXPRESSION "ARDOUR-GUI-PASS")
endif()
