# The host library (vst3host): its hosting rules against a small effect of
# the test's own, and against real bundles (ours and Debian's zam-plugins).
if(TARGET vst3host)
  lil_test(host_library_test SOURCES host_library_test.cpp LIBS vst3host LABELS host)
endif()

if(TARGET vst3host AND TARGET levelsinline_vst3)
  lil_test(host_bundles_test SOURCES host_bundles_test.cpp LIBS vst3host LABELS "host;bundle")
  target_compile_definitions(host_bundles_test PRIVATE
    LIL_BUNDLE_PATH="$<TARGET_FILE_DIR:levelsinline_vst3>/../..")
  add_dependencies(host_bundles_test levelsinline_vst3)
endif()

# The tools with third-party effects (Debian's zam-plugins): render, play,
# plugin-info and, in an Xvfb of its own, gui.
if(TARGET levelsinline)
  foreach(group render play gui)
    add_test(NAME thirdparty_tool.${group}
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/thirdparty_tool_test.py
              $<TARGET_FILE:levelsinline> ${CMAKE_CURRENT_BINARY_DIR}/thirdparty-tool-${group} ${group})
    set_tests_properties(thirdparty_tool.${group} PROPERTIES
      LABELS "host;tools"
      TIMEOUT 300
      SKIP_RETURN_CODE 77
      PASS_REGULAR_EXPRESSION "THIRDPARTY-TOOL-PASS")
  endforeach()
endif()
