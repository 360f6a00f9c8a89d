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

# The same lock-free paths under ThreadSanitizer (the registry sources are
# compiled into the test with instrumentation). ThreadSanitizer does not model
# stand-alone fences, hence -Wno-tsan; it still proves that every word shared
# between threads is accessed atomically, which is what makes an overlapping
# SeqBox read defined.
find_package(Boost REQUIRED)
add_executable(shm_tsan_tests shm_tsan_test.cpp
  ${PROJECT_SOURCE_DIR}/vuvir/shm/client.cpp ${PROJECT_SOURCE_DIR}/vuvir/shm/commands.cpp
  ${PROJECT_SOURCE_DIR}/vuvir/shm/listing.cpp ${PROJECT_SOURCE_DIR}/vuvir/shm/name_text.cpp)
target_include_directories(shm_tsan_tests PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(shm_tsan_tests PRIVATE Boost::headers GTest::gtest_main Threads::Threads)
target_compile_options(shm_tsan_tests PRIVATE -fsanitize=thread -Wno-tsan -O1 -g)
target_link_options(shm_tsan_tests PRIVATE -fsanitize=thread)
lil_warnings(shm_tsan_tests)
# One CTest test, not discovered cases: discovery would run the binary at
# build time, and a kernel whose address-space layout ThreadSanitizer cannot
# handle must skip this check, not break the build.
add_test(NAME ShmTsan.LockFreePaths COMMAND shm_tsan_tests)
set_tests_properties(ShmTsan.LockFreePaths PROPERTIES
  LABELS shm
  SKIP_REGULAR_EXPRESSION "ThreadSanitizer: unexpected memory mapping")

# Ages of times read from the segment under UndefinedBehaviorSanitizer: an
# overflowing subtraction aborts the test instead of passing unnoticed.
add_executable(shm_ubsan_tests shm_beat_test.cpp
  ${PROJECT_SOURCE_DIR}/vuvir/shm/client.cpp ${PROJECT_SOURCE_DIR}/vuvir/shm/listing.cpp
  ${PROJECT_SOURCE_DIR}/vuvir/shm/name_text.cpp)
target_include_directories(shm_ubsan_tests PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(shm_ubsan_tests PRIVATE Boost::headers GTest::gtest_main Threads::Threads)
target_compile_options(shm_ubsan_tests PRIVATE -fsanitize=undefined -fno-sanitize-recover=undefined -g)
target_link_options(shm_ubsan_tests PRIVATE -fsanitize=undefined)
lil_warnings(shm_ubsan_tests)
add_test(NAME ShmUbsan.BeatArithmetic COMMAND shm_ubsan_tests)
set_tests_properties(ShmUbsan.BeatArithmetic PROPERTIES LABELS shm)
