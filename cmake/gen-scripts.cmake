# Page scripts: src/bridge/scripts/*.js are embedded into the bridge library
# by tools/embed_scripts.py (ph::bridge::embeddedScript).

file(GLOB PH_PAGE_SCRIPT_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/bridge/scripts/*.js)
set(PH_PAGE_SCRIPTS_CPP ${PH_GENERATED_DIR}/bridge/page_scripts_data.cpp)

add_custom_command(
  OUTPUT ${PH_PAGE_SCRIPTS_CPP}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/embed_scripts.py
          ${PH_PAGE_SCRIPTS_CPP} ${PH_PAGE_SCRIPT_FILES}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/embed_scripts.py ${PH_PAGE_SCRIPT_FILES}
  COMMENT "Embedding page scripts"
  VERBATIM)
ph_layer_generated(bridge ph_page_scripts ${PH_PAGE_SCRIPTS_CPP})

if(PELORINHALL_TESTS)
  # Prints rendered scripts for the node tests of the page-side logic.
  add_executable(render_page_scripts ${CMAKE_SOURCE_DIR}/tests/page_scripts/render_page_scripts.cpp)
  target_link_libraries(render_page_scripts PRIVATE ph_bridge)

  find_program(PH_NODE node)
  file(GLOB PH_PAGE_SCRIPT_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/page_scripts/*.test.mjs)
  if(PH_NODE AND PH_PAGE_SCRIPT_TESTS)
    add_test(NAME page_scripts_node COMMAND ${PH_NODE} --test ${PH_PAGE_SCRIPT_TESTS})
    set_tests_properties(page_scripts_node PROPERTIES
      LABELS unit
      ENVIRONMENT "PH_RENDER_PAGE_SCRIPTS=$<TARGET_FILE:render_page_scripts>")
  endif()
endif()
