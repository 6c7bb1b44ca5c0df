# Permission catalogue: data/catalogue.json -> generated/catalogue_table.cpp
# (checked against the naming rule; the build fails with the reason), linked
# into ph_bridge. Per executable, ph_client_grants resolves the capability
# file against the catalogue into generated/<client>_grants.cpp.

set(PH_CATALOGUE_DATA ${CMAKE_SOURCE_DIR}/data/catalogue.json)
set(PH_CATALOGUE_GENERATOR ${CMAKE_SOURCE_DIR}/tools/gen_catalogue.py)
set(PH_CAPABILITY_RESOLVER ${CMAKE_SOURCE_DIR}/tools/resolve_capabilities.py)

add_custom_command(
  OUTPUT ${PH_GENERATED_DIR}/catalogue_table.cpp
  COMMAND ${Python3_EXECUTABLE} ${PH_CATALOGUE_GENERATOR}
          ${PH_CATALOGUE_DATA} ${PH_GENERATED_DIR}/catalogue_table.cpp
  DEPENDS ${PH_CATALOGUE_DATA} ${PH_CATALOGUE_GENERATOR}
  COMMENT "Compiling the permission catalogue"
  VERBATIM)
set_property(GLOBAL APPEND PROPERTY PH_GENERATED_bridge ${PH_GENERATED_DIR}/catalogue_table.cpp)

# The command above belongs to this (top-level) directory, while ph_bridge is
# created in src/; a target elsewhere gets no rule for the file from it. The
# custom target carries the rule, and ph_bridge is made to depend on it once
# the whole tree has been configured.
set_property(GLOBAL APPEND PROPERTY PH_GENERATED_TARGETS_bridge ph_catalogue_table)
add_custom_target(ph_catalogue_table DEPENDS ${PH_GENERATED_DIR}/catalogue_table.cpp)

# The bridge unit tests also compile the e2e capability file's grants, under
# the name ph::generated::e2eGrantsForTest, to check the generated unit itself.
function(_ph_catalogue_order)
  if(TARGET ph_bridge)
    add_dependencies(ph_bridge ph_catalogue_table)
  endif()
  if(TARGET unit_bridge AND EXISTS "${PELORINHALL_E2E_CAPABILITIES}")
    set(out ${PH_GENERATED_DIR}/unit_bridge_e2e_grants.cpp)
    add_custom_command(
      OUTPUT ${out}
      COMMAND ${Python3_EXECUTABLE} ${PH_CAPABILITY_RESOLVER} --catalogue ${PH_CATALOGUE_DATA}
              --capabilities ${PELORINHALL_E2E_CAPABILITIES} --out ${out} --function e2eGrantsForTest
      DEPENDS ${PH_CATALOGUE_DATA} ${PH_CATALOGUE_GENERATOR} ${PH_CAPABILITY_RESOLVER}
              ${PELORINHALL_E2E_CAPABILITIES}
      COMMENT "Resolving the e2e capabilities for the bridge tests"
      VERBATIM)
    add_custom_target(ph_unit_bridge_grants DEPENDS ${out})
    add_dependencies(unit_bridge ph_unit_bridge_grants)
    target_sources(unit_bridge PRIVATE ${out})
    target_compile_definitions(unit_bridge PRIVATE PH_E2E_GRANTS_COMPILED=1
      PH_E2E_CAPABILITIES="${PELORINHALL_E2E_CAPABILITIES}")
  endif()
endfunction()
cmake_language(DEFER CALL _ph_catalogue_order)

# ph_client_grants(client url caps out_var): resolves the capability file
# `caps` (may be empty: no capability, empty tables) into
# ${PH_GENERATED_DIR}/<client>_grants.cpp defining ph::generated::resolvedGrants().
function(ph_client_grants client url caps out_var)
  set(out ${PH_GENERATED_DIR}/${client}_grants.cpp)
  set(args --catalogue ${PH_CATALOGUE_DATA} --out ${out})
  set(deps ${PH_CATALOGUE_DATA} ${PH_CATALOGUE_GENERATOR} ${PH_CAPABILITY_RESOLVER})
  if(NOT "${caps}" STREQUAL "")
    get_filename_component(caps_abs "${caps}" ABSOLUTE BASE_DIR ${CMAKE_SOURCE_DIR})
    if(NOT EXISTS "${caps_abs}")
      message(FATAL_ERROR "capability file of ${client} not found: ${caps_abs}")
    endif()
    list(APPEND args --capabilities ${caps_abs})
    list(APPEND deps ${caps_abs})
  endif()
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${Python3_EXECUTABLE} ${PH_CAPABILITY_RESOLVER} ${args}
    DEPENDS ${deps}
    COMMENT "Resolving the capabilities of ${client}"
    VERBATIM)
  set(${out_var} ${out} PARENT_SCOPE)
endfunction()
