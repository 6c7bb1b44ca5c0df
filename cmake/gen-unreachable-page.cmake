# The client's own page for an unreachable application
# (assets/unreachable.html), embedded into the host layer as constant bytes
# (ph::generated::kUnreachablePage).
ph_embed_file(host ph_gen_unreachable_page ${CMAKE_SOURCE_DIR}/assets/unreachable.html kUnreachablePage)
