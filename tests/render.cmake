# Offscreen GL harness: real pixels from Mesa's software renderer, no X server.
lil_test(render_test
  SOURCES render_offscreen_test.cpp
  LIBS lil_offscreen
  LABELS gl)
