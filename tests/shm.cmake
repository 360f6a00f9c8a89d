# Shared instance registry: real processes on real segments under test names.
lil_test(shm_tests
  SOURCES shm_client_test.cpp shm_rename_test.cpp shm_commands_test.cpp shm_seqbox_test.cpp
  LIBS vuvir_shm
  LABELS shm)

# The levelsinline registry subcommands against test segments.
lil_test(shm_tool_tests
  SOURCES shm_tool_test.cpp
  LIBS vuvir_shm
  LABELS shm tools)
target_compile_definitions(shm_tool_tests PRIVATE LIL_TOOL="$<TARGET_FILE:levelsinline>")
add_dependencies(shm_tool_tests levelsinline)
