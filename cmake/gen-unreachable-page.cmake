# The client's own page for an unreachable application
# (assets/unreachable.html), embedded into the host layer as constant bytes
# (ph::generated::kUnreachablePage).
set(ph_unreachable_src ${CMAKE_SOURCE_DIR}/assets/unreachable.html)
set(ph_unreachable_cpp ${PH_GENERATED_DIR}/unreachable_page.cpp)
add_custom_command(
  OUTPUT ${ph_unreachable_cpp}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/embed_binary.py
          ${ph_unreachable_src} ${ph_unreachable_cpp} ph::generated kUnreachablePage
  DEPENDS ${ph_unreachable_src} ${CMAKE_SOURCE_DIR}/tools/embed_binary.py
  COMMENT "Embedding the unreachable page")
ph_layer_generated(host ph_gen_unreachable_page ${ph_unreachable_cpp})
