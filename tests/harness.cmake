# The test harness itself: the registry segments a test process makes are
# gone when it ends, or when the next one starts after it was killed.
lil_test(harness_test SOURCES harness_test.cpp LABELS harness)
target_include_directories(harness_test PRIVATE ${PROJECT_SOURCE_DIR})
