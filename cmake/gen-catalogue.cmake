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
