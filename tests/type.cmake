# Typography: text routines drawn through NanoVG into real pixels (offscreen
# EGL on Mesa's software renderer, no X server needed).
lil_test(type_test
  SOURCES type_test.cpp
  LIBS duzo_type lil_offscreen
  LABELS gl)
