# The iplug framework: VST 3 declarations, parameters, chunks, the instance's
# VST 3 face and the idle drivers, with a test-only plug-in linked in (never in
# the real bundle).
add_library(iplug_testplug STATIC iplug_test_plug.cpp)
target_link_libraries(iplug_testplug PUBLIC iplug)
target_include_directories(iplug_testplug PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
lil_warnings(iplug_testplug)

lil_test(iplug_vst3_test SOURCES iplug_vst3_test.cpp LIBS iplug_vst3)
lil_test(iplug_param_test SOURCES iplug_param_test.cpp LIBS iplug)
lil_test(iplug_instance_test
  SOURCES iplug_instance_test.cpp iplug_host_calls_test.cpp iplug_view_test.cpp
          ${PROJECT_SOURCE_DIR}/iplug/module_entry.cpp
  LIBS iplug_testplug vst3host)

# The test plug-in as a real module, loaded with dlopen like a host does.
iplug_add_vst3_bundle(TARGET iplug_test_bundle BUNDLE_NAME IplugTestPlug
  OUTPUT_DIR ${CMAKE_CURRENT_BINARY_DIR} LIBS iplug_testplug)
lil_test(iplug_bundle_test SOURCES iplug_bundle_test.cpp LIBS iplug_vst3 ${CMAKE_DL_LIBS})
add_dependencies(iplug_bundle_test iplug_test_bundle)
target_compile_definitions(iplug_bundle_test PRIVATE
  IPLUG_TEST_BUNDLE="${CMAKE_CURRENT_BINARY_DIR}/IplugTestPlug.vst3"
  IPLUG_TEST_MODULE="${CMAKE_CURRENT_BINARY_DIR}/IplugTestPlug.vst3/Contents/${IPLUG_VST3_ARCH_FOLDER}/IplugTestPlug.so")
