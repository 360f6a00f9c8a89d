# The panel: model, hints and hit map (no GL); then the drawn panel through
# an offscreen GL context (no window or X server): hit maps, pixels and the
# reference images in tests/panel_ref/.
lil_test(panel_model_test SOURCES panel_model_test.cpp LIBS liui_model liui_state_json)
lil_test(panel_draw_test SOURCES panel_draw_test.cpp LIBS liui_panel_image vuvir_shm LABELS gl)
lil_test(panel_ref_test SOURCES panel_ref_test.cpp LIBS liui_panel_image liui_state_json LABELS gl)
target_compile_definitions(panel_ref_test PRIVATE
  LIL_PANEL_REF_DIR="${CMAKE_CURRENT_SOURCE_DIR}/panel_ref"
  LIL_PANEL_ACTUAL_DIR="${CMAKE_CURRENT_BINARY_DIR}/panel_ref_actual")
add_test(NAME panel_png_cli
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/panel_png_cli.sh $<TARGET_FILE:levelsinline>
          ${CMAKE_CURRENT_SOURCE_DIR}/panel_ref ${CMAKE_CURRENT_BINARY_DIR}/panel_png_cli)
set_tests_properties(panel_png_cli PROPERTIES LABELS gl)
