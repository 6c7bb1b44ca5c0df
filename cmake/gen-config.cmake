# The default window icon, embedded into the shell as constant pixel data.
set(ph_icon_src ${CMAKE_SOURCE_DIR}/assets/window-icon-32x32.rgba)
set(ph_icon_cpp ${PH_GENERATED_DIR}/window_icon.cpp)
add_custom_command(
  OUTPUT ${ph_icon_cpp}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/embed_binary.py
          ${ph_icon_src} ${ph_icon_cpp} ph::generated kWindowIconRgba 4096
  DEPENDS ${ph_icon_src} ${CMAKE_SOURCE_DIR}/tools/embed_binary.py
  COMMENT "Embedding the window icon")
ph_layer_generated(shell ph_gen_window_icon ${ph_icon_cpp})

# Per executable: the remote origin it was built for, whether its web views
# get fake capture devices (the e2e build) and whether it keeps a start-up
# timeline (the benchmark build).
function(ph_client_config client remote_url capabilities out_var)
  set(out ${PH_GENERATED_DIR}/${client}_config.cpp)
  set(mock false)
  set(timeline false)
  if(client MATCHES "-e2e$")
    set(mock true)
  elseif(client MATCHES "-bench$")
    set(timeline true)
  endif()
  file(GENERATE OUTPUT ${out} CONTENT
"// Generated build settings of ${client}; do not edit.
#include \"shell/build_config.h\"

namespace ph::generated {
std::string_view remoteUrl() { return R\"ph(${remote_url})ph\"; }
bool mockCaptureDevices() { return ${mock}; }
bool startupTimeline() { return ${timeline}; }
}
")
  set(${out_var} ${out} PARENT_SCOPE)
endfunction()
