# Drawing the tools' pictures: a capture's picture (analyze --plot, stage
# --plots) at 1200 x 600 and twice that, and its PNG encoding.
lil_bench(plot_bench SOURCES plot_bench.cpp LIBS lil_plot)
