# Drawing the panel: NanoVG calls, GL submission and (for reference) software
# rasterisation per frame, as a share of a 60 Hz frame.
lil_bench(panel_bench SOURCES panel_bench.cpp LIBS liui_panel_image)
