# iplug_add_vst3_bundle(TARGET name BUNDLE_NAME Name [OUTPUT_DIR dir] LIBS lib...)
#
# Builds a VST 3 module from the given libraries (the plug-in's library must
# define iplug::MakePlug and iplug::GetPlugClassInfo) as
#   <OUTPUT_DIR>/<Name>.vst3/Contents/<arch>-linux/<Name>.so
# and generates <Name>.vst3/Contents/Resources/moduleinfo.json from the built
# module's factory. Only the module entry points are exported; undefined
# symbols fail the link. OUTPUT_DIR defaults to the top of the build tree.
set(IPLUG_DIR ${CMAKE_CURRENT_LIST_DIR} CACHE INTERNAL "")

# The folder of a bundle's module names the target's architecture as
# `uname -m` does (x86_64-linux, aarch64-linux, ...): hosts load
# Contents/<that>/<Name>.so. Hosts built here look there too.
string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" iplug_arch)
if(iplug_arch STREQUAL "amd64")
  set(iplug_arch x86_64)
elseif(iplug_arch STREQUAL "arm64")
  set(iplug_arch aarch64)
endif()
set(IPLUG_VST3_ARCH_FOLDER "${iplug_arch}-linux" CACHE INTERNAL "")

function(iplug_add_vst3_bundle)
  cmake_parse_arguments(B "" "TARGET;BUNDLE_NAME;OUTPUT_DIR" "LIBS" ${ARGN})
  if(NOT B_OUTPUT_DIR)
    set(B_OUTPUT_DIR ${CMAKE_BINARY_DIR})
  endif()
  set(bundle ${B_OUTPUT_DIR}/${B_BUNDLE_NAME}.vst3)
  add_library(${B_TARGET} MODULE ${IPLUG_DIR}/module_entry.cpp)
  # The framework first: its factory calls the plug-in's MakePlug and class
  # constants, so the plug-in's libraries must come after it on the link line
  # (their own dependency on the framework repeats it after them).
  target_link_libraries(${B_TARGET} PRIVATE iplug ${B_LIBS})
  set_target_properties(${B_TARGET} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${B_BUNDLE_NAME}
    SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${bundle}/Contents/${IPLUG_VST3_ARCH_FOLDER}
    LINK_DEPENDS ${IPLUG_DIR}/exports.map)
  target_link_options(${B_TARGET} PRIVATE -Wl,--version-script=${IPLUG_DIR}/exports.map -Wl,-z,defs)
  lil_warnings(${B_TARGET})
  add_custom_command(TARGET ${B_TARGET} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${bundle}/Contents/Resources
    COMMAND iplug_moduleinfo $<TARGET_FILE:${B_TARGET}> ${B_BUNDLE_NAME}
            ${bundle}/Contents/Resources/moduleinfo.json
    VERBATIM)
  add_dependencies(${B_TARGET} iplug_moduleinfo)
endfunction()
