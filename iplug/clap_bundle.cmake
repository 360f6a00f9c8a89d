# iplug_add_clap_bundle(TARGET name BUNDLE_NAME Name [OUTPUT_DIR dir] LIBS lib...)
#
# Builds a CLAP plug-in from the given libraries (the plug-in's library must
# define iplug::MakePlug and iplug::GetPlugClassInfo) as the single file
#   <OUTPUT_DIR>/<Name>.clap
# which exports only `clap_entry`; undefined symbols fail the link.
# OUTPUT_DIR defaults to the top of the build tree.
function(iplug_add_clap_bundle)
  cmake_parse_arguments(B "" "TARGET;BUNDLE_NAME;OUTPUT_DIR" "LIBS" ${ARGN})
  if(NOT B_OUTPUT_DIR)
    set(B_OUTPUT_DIR ${CMAKE_BINARY_DIR})
  endif()
  add_library(${B_TARGET} MODULE ${IPLUG_DIR}/clap_module_entry.cpp)
  # The framework first, as for the VST 3 module (its factory calls the
  # plug-in's MakePlug and class constants).
  target_link_libraries(${B_TARGET} PRIVATE iplug ${B_LIBS})
  set_target_properties(${B_TARGET} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${B_BUNDLE_NAME}
    SUFFIX ".clap"
    LIBRARY_OUTPUT_DIRECTORY ${B_OUTPUT_DIR}
    LINK_DEPENDS ${IPLUG_DIR}/clap_exports.map)
  target_link_options(${B_TARGET} PRIVATE -Wl,--version-script=${IPLUG_DIR}/clap_exports.map -Wl,-z,defs)
  lil_warnings(${B_TARGET})
endfunction()
