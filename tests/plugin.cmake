# The plug-in instance, made in process and driven as a host drives it
# (tests/plugin_fixture.h). Each test process gives its instances a registry
# segment of its own (tests/harness_segment.h).
if(TARGET levelsinline_plugin)
  lil_test(plugin_instance_test
    SOURCES plugin_lifecycle_test.cpp plugin_state_test.cpp plugin_host_dirty_test.cpp plugin_remote_test.cpp
    LIBS levelsinline_plugin vst3host
    LABELS plugin)

  # Replaces the allocator and pthread_mutex_lock for the whole binary, so it
  # is its own executable (and never built under a sanitizer).
  if(NOT LIL_SANITIZE)
    lil_test(plugin_realtime_test
      SOURCES plugin_realtime_test.cpp plugin_rt_guard.cpp
      LIBS levelsinline_plugin vst3host
      LABELS plugin)
    set_target_properties(plugin_realtime_test PROPERTIES ENABLE_EXPORTS ON)
  endif()
endif()

if(TARGET levelsinline_plugin)
  # Audio, idle and editor threads at once; scripts/test.sh also runs it in a
  # ThreadSanitizer build (LIL_SANITIZE=thread).
  lil_test(plugin_concurrency_test
    SOURCES plugin_concurrency_test.cpp
    LIBS levelsinline_plugin vst3host
    LABELS plugin)
endif()

# libFuzzer target over the saved-state reader (UnserializeState and the VST 3
# setState stream). Built with clang in a build of its own: configure with
# -DLIL_FUZZ=ON (scripts/test-sanitized.sh does). Seeds: tests/fuzz/corpus/plugin_state.
if(LIL_FUZZ AND TARGET levelsinline_plugin)
  add_executable(plugin_state_fuzz fuzz/plugin_state_fuzz.cpp)
  target_link_libraries(plugin_state_fuzz PRIVATE levelsinline_plugin vst3host)
  target_include_directories(plugin_state_fuzz PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_options(plugin_state_fuzz PRIVATE -fsanitize=fuzzer,address)
  target_link_options(plugin_state_fuzz PRIVATE -fsanitize=fuzzer,address)
  lil_warnings(plugin_state_fuzz)
endif()

# libFuzzer target over the registry step: arbitrary header and slot contents
# of its test segment, one idle step each (built like plugin_state_fuzz).
if(LIL_FUZZ AND TARGET levelsinline_plugin)
  add_executable(plugin_remote_fuzz fuzz/plugin_remote_fuzz.cpp)
  target_link_libraries(plugin_remote_fuzz PRIVATE levelsinline_plugin vst3host)
  target_include_directories(plugin_remote_fuzz PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_options(plugin_remote_fuzz PRIVATE -fsanitize=fuzzer,address)
  target_link_options(plugin_remote_fuzz PRIVATE -fsanitize=fuzzer,address)
  lil_warnings(plugin_remote_fuzz)
endif()
