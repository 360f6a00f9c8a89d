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
