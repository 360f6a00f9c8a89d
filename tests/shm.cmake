# Shared instance registry: real processes on real segments under test names.
lil_test(shm_tests
  SOURCES shm_client_test.cpp shm_rename_test.cpp shm_commands_test.cpp shm_seqbox_test.cpp
          shm_beat_test.cpp
  LIBS vuvir_shm
  LABELS shm)

# The levelsinline registry subcommands against test segments.
lil_test(shm_tool_tests
  SOURCES shm_tool_test.cpp
  LIBS vuvir_shm
  LABELS shm tools)
target_compile_definitions(shm_tool_tests PRIVATE LIL_TOOL="$<TARGET_FILE:levelsinline>")
add_dependencies(shm_tool_tests levelsinline)

# The registry's lock-free paths driven by threads of one process. In the
# ThreadSanitizer build (scripts/test-sanitized.sh) this proves that every
# word shared between threads is accessed atomically, which is what makes an
# overlapping SeqBox read defined; there the beat arithmetic of shm_tests also
# runs under UndefinedBehaviorSanitizer.
lil_test(shm_thread_tests
  SOURCES shm_thread_test.cpp
  LIBS vuvir_shm
  LABELS shm)
