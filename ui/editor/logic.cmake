# lil_editor_logic: the editor's input rules on the panel model, the registry
# and the rename field; the frame budget and the host follower. The instance
# is reached through EditorOps (plugin/EditorOps.h, an interface).
add_library(lil_editor_logic STATIC
  ${CMAKE_CURRENT_LIST_DIR}/frame_budget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/host_follower.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input_click.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input_grip.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input_hit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input_host_key.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input_knob.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input_rename.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input_router.cpp
  ${CMAKE_CURRENT_LIST_DIR}/row_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/row_listing.cpp
)
target_include_directories(lil_editor_logic PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(lil_editor_logic PUBLIC liui_model duzo_name_edit vuvir_shm)
lil_warnings(lil_editor_logic)
