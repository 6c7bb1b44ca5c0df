# Embedded content: assets/index.html with the remote origin filled in,
# Brotli-compressed into ${PH_GENERATED_DIR}/<client>_content.cpp, which
# defines ph::generated::contentTable() (declared in shell/embedded_content_store.h).

set(PH_CONTENT_PAGE ${CMAKE_SOURCE_DIR}/assets/index.html)
set(PH_CONTENT_GENERATOR ${CMAKE_SOURCE_DIR}/tools/gen_content.py)

# ph_client_content(client url caps out_var): the content table of one
# executable; `url` is the remote origin the fallback page redirects to.
function(ph_client_content client remote_url capabilities out_var)
  set(out ${PH_GENERATED_DIR}/${client}_content.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${Python3_EXECUTABLE} ${PH_CONTENT_GENERATOR}
            --page ${PH_CONTENT_PAGE} --remote-url "${remote_url}"
            --brotli ${BROTLI_TOOL} --out ${out}
    DEPENDS ${PH_CONTENT_PAGE} ${PH_CONTENT_GENERATOR}
    COMMENT "Compressing the fallback page for ${client}"
    VERBATIM)
  set(${out_var} ${out} PARENT_SCOPE)
endfunction()
