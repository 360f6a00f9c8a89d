# Capture engine: meter and analysis, against worked examples and a naive
# reference implementation.
lil_test(core_tests
  SOURCES core_analysis_test.cpp core_meter_test.cpp core_reference_test.cpp
  LIBS vuvir)
