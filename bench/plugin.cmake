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
