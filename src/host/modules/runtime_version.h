// The version of this native runtime (the side pages talk to through the
// bridge), which is released with the project: the project's own version
// number, generated from the build description.
#pragma once

#include <string_view>

namespace ph::host {

std::string_view runtimeVersion();

}  // namespace ph::host
