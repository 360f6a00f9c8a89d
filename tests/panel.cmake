# The panel: model, hints and hit map (no GL).
lil_test(panel_model_test SOURCES panel_model_test.cpp LIBS liui_model)
