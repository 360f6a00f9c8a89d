# The build and install scripts and the bundle's module folder, on small
# projects of the test's own.
add_test(NAME build_scripts
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/build_scripts_test.sh ${CMAKE_CURRENT_BINARY_DIR}/build-scripts-work)
set_tests_properties(build_scripts PROPERTIES LABELS scripts PASS_REGULAR_EXPRESSION "BUILD-SCRIPTS-PASS")
