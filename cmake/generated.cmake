# Build-time generated tables.
#
# Layer-wide tables (catalogue, page scripts, icon) are added to a layer with
#   ph_layer_generated(<layer> <custom target name> <file.cpp>)
# after the add_custom_command that makes the file, in the cmake/gen-*.cmake
# file that owns the generator; ph_generated_sources attaches them to the
# layer's library.
#
# Per-executable tables (fallback page with the remote origin, resolved
# grants) are produced by functions named ph_client_<what>(client url caps
# out_var); ph_add_client calls each that exists and compiles the results
# into that executable only.

set(PH_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${PH_GENERATED_DIR})
set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)


# Adds a layer-wide generated source produced by a custom command of the
# calling directory: the custom target `gen_target` drives the command.
function(ph_layer_generated layer gen_target file)
  add_custom_target(${gen_target} DEPENDS ${file})
  set_property(GLOBAL APPEND PROPERTY PH_GENERATED_${layer} ${file})
  set_property(GLOBAL APPEND PROPERTY PH_GENERATED_TARGETS_${layer} ${gen_target})
endfunction()

# Embeds the file `src` into `layer` as constant bytes
# (ph::generated::<symbol> and <symbol>Size), made by the custom target
# `gen_target`.
function(ph_embed_file layer gen_target src symbol)
  set(cpp ${PH_GENERATED_DIR}/${gen_target}.cpp)
  add_custom_command(
    OUTPUT ${cpp}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/embed_binary.py ${src} ${cpp} ph::generated ${symbol}
    DEPENDS ${src} ${CMAKE_SOURCE_DIR}/tools/embed_binary.py
    COMMENT "Embedding ${src}")
  ph_layer_generated(${layer} ${gen_target} ${cpp})
endfunction()

function(ph_generated_sources target layer)
  get_property(srcs GLOBAL PROPERTY PH_GENERATED_${layer})
  get_property(gens GLOBAL PROPERTY PH_GENERATED_TARGETS_${layer})
  if(srcs)
    set_source_files_properties(${srcs} PROPERTIES GENERATED TRUE)
    target_sources(${target} PRIVATE ${srcs})
  endif()
  if(gens)
    add_dependencies(${target} ${gens})
  endif()
endfunction()

function(ph_add_client name remote_url capabilities)
  set(client_srcs "")
  foreach(what content grants config)
    if(COMMAND ph_client_${what})
      cmake_language(CALL ph_client_${what} ${name} "${remote_url}" "${capabilities}" gen)
      list(APPEND client_srcs ${gen})
    endif()
  endforeach()
  add_executable(${name} ${CMAKE_SOURCE_DIR}/src/main.cpp ${client_srcs})
  target_link_libraries(${name} PRIVATE ph_shell ph_gtk)
endfunction()

file(GLOB ph_generator_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/gen-*.cmake)
foreach(f ${ph_generator_files})
  include(${f})
endforeach()
