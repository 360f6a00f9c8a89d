# Capture engine: the meter's per-frame cost and the analysis, each against a
# baseline measured in the same run (the ratios are printed at the end).
lil_bench(core_bench SOURCES core_bench.cpp LIBS vuvir)
