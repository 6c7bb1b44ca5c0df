# The runtime's version, taken from the project version (project(... VERSION)).
set(ph_runtime_version_cpp ${PH_GENERATED_DIR}/runtime_version.cpp)
file(CONFIGURE OUTPUT ${ph_runtime_version_cpp} CONTENT
"// Generated from the project version; do not edit.
#include \"host/modules/runtime_version.h\"

namespace ph::host {
std::string_view runtimeVersion() { return \"@PROJECT_VERSION@\"; }
}
" @ONLY)
set_property(GLOBAL APPEND PROPERTY PH_GENERATED_host ${ph_runtime_version_cpp})
