# The plug-in's audio path through the framework, against a plain multiply
# of the same buffers; and the block that completes a capture.
if(TARGET levelsinline_plugin)
  lil_bench(plugin_process_bench
    SOURCES plugin_process_bench.cpp
    LIBS levelsinline_plugin vst3host)
endif()
# The instance's idle step with 64 live slots and a command waiting, against
# the 20 ms idle period.
if(TARGET levelsinline_plugin)
  lil_bench(plugin_remote_bench SOURCES plugin_remote_bench.cpp LIBS levelsinline_plugin)
endif()
# The CLAP process call against the VST 3 one, both through their built
# bundles, for the same blocks.
if(TARGET levelsinline_clap AND TARGET levelsinline_vst3 AND TARGET vst3host)
  lil_bench(clap_process_bench SOURCES clap_process_bench.cpp LIBS vst3host ${CMAKE_DL_LIBS})
  target_include_directories(clap_process_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(clap_process_bench PRIVATE
    LIL_CLAP_PATH="$<TARGET_FILE:levelsinline_clap>"
    LIL_BUNDLE_PATH="$<TARGET_FILE_DIR:levelsinline_vst3>/../..")
  add_dependencies(clap_process_bench levelsinline_clap levelsinline_vst3)
endif()
