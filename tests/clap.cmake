# The built LevelsInLine.clap through a CLAP host of the tests' own (loaded
# with dlopen as a host loads it), next to the VST 3 bundle for the state
# both formats share. Its own registry segment.
if(TARGET levelsinline_clap AND TARGET levelsinline_vst3 AND TARGET vst3host)
  find_package(X11 REQUIRED)
  lil_test(clap_bundle_test
    SOURCES clap_bundle_test.cpp
    LIBS vst3host vuvir_shm X11::X11 ${CMAKE_DL_LIBS}
    LABELS clap bundle)
  target_compile_definitions(clap_bundle_test PRIVATE
    LIL_CLAP_PATH="$<TARGET_FILE:levelsinline_clap>"
    LIL_BUNDLE_PATH="$<TARGET_FILE_DIR:levelsinline_vst3>/../..")
  add_dependencies(clap_bundle_test levelsinline_clap levelsinline_vst3)
endif()

# The editor's edits on their way to a CLAP host, on their own.
lil_test(clap_edit_queue_test
  SOURCES clap_edit_queue_test.cpp
  LIBS iplug
  LABELS clap)

# The CLAP process path under the realtime guard, which replaces the
# allocator and pthread_mutex_lock for the whole binary (its own executable,
# never built under a sanitizer; the loaded .clap calls the binary's).
if(TARGET levelsinline_clap AND NOT LIL_SANITIZE)
  lil_test(clap_realtime_test
    SOURCES clap_realtime_test.cpp plugin_rt_guard.cpp
    LIBS vuvir_shm ${CMAKE_DL_LIBS}
    LABELS clap bundle)
  set_target_properties(clap_realtime_test PROPERTIES ENABLE_EXPORTS ON)
  target_compile_definitions(clap_realtime_test PRIVATE LIL_CLAP_PATH="$<TARGET_FILE:levelsinline_clap>")
  add_dependencies(clap_realtime_test levelsinline_clap)
endif()
