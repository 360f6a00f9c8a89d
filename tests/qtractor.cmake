# The real CLAP host: Qtractor 0.9.31 under Xvfb on JACK's dummy driver (a
# config, a JACK server name and a registry segment of the run's own; the
# ALSA sequencer stand-in built by the test) loads LevelsInLine.clap on two
# tracks: Trim from the saved state on the recorded master, a Capture all
# from outside staging both with a VST 3 instance on the same segment, the
# staged gains back after a save and reload (about 30 s). Skipped (not
# failed) when Qtractor, JACK or Xvfb is missing; scripts/install-deps.sh
# --tests installs them.
if(TARGET levelsinline_clap AND TARGET levelsinline_vst3 AND TARGET levelsinline)
  add_test(NAME qtractor_host
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/qtractor/run_qtractor_test.py
            --work ${CMAKE_CURRENT_BINARY_DIR}/qtractor-work
            --clap $<TARGET_FILE:levelsinline_clap>
            --bundle $<TARGET_FILE_DIR:levelsinline_vst3>/../..
            --tool $<TARGET_FILE:levelsinline>)
  set_tests_properties(qtractor_host PROPERTIES
    LABELS "qtractor;host;clap"
    TIMEOUT 300
    SKIP_RETURN_CODE 77
    PASS_REGULAR_EXPRESSION "QTRACTOR-PASS")
endif()
