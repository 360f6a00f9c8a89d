# The built bundle loaded through its factory by our own host (vst3host), as
# a host loads it. The instances join a registry segment of the test's own.
if(TARGET levelsinline_vst3 AND TARGET vst3host)
  lil_test(bundle_test
    SOURCES bundle_module_test.cpp bundle_audio_test.cpp bundle_state_test.cpp
    LIBS vst3host vuvir_shm
    LABELS bundle)
  target_compile_definitions(bundle_test PRIVATE
    LIL_BUNDLE_PATH="$<TARGET_FILE_DIR:levelsinline_vst3>/../..")
  add_dependencies(bundle_test levelsinline_vst3)
endif()

# levelsinline plugin-info and render against the built bundle.
if(TARGET levelsinline_vst3 AND TARGET levelsinline)
  add_test(NAME render_tool
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/render_tool_test.py
            $<TARGET_FILE:levelsinline> $<TARGET_FILE_DIR:levelsinline_vst3>/../..
            ${CMAKE_CURRENT_BINARY_DIR}/render-tool-work)
  set_tests_properties(render_tool PROPERTIES
    LABELS "bundle;tools"
    PASS_REGULAR_EXPRESSION "RENDER-TOOL-PASS")
endif()

# Instances of the bundle in `levelsinline play` processes, reached through a
# test segment by capture-all, revert-all, redo-all and send from another.
if(TARGET levelsinline_vst3 AND TARGET levelsinline)
  foreach(group batch send slots kill bad)
    add_test(NAME remote_tool.${group}
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/remote_tool_test.py
              $<TARGET_FILE:levelsinline> $<TARGET_FILE_DIR:levelsinline_vst3>/../..
              ${CMAKE_CURRENT_BINARY_DIR}/remote-tool-${group} ${group})
    set_tests_properties(remote_tool.${group} PROPERTIES
      LABELS "bundle;tools"
      TIMEOUT 180
      PASS_REGULAR_EXPRESSION "REMOTE-TOOL-PASS")
  endforeach()
endif()
