# Shared instance registry: real processes on real segments under test names.
lil_test(shm_tests
  SOURCES shm_client_test.cpp shm_rename_test.cpp shm_commands_test.cpp shm_seqbox_test.cpp
  LIBS vuvir_shm
  LABELS shm)
