// Build settings that differ between the executables of this tree (the
// product and the e2e build). Each executable links its own generated unit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ph::generated {

// The remote application's origin with path "/" (PELORINHALL_REMOTE_URL).
std::string_view remoteUrl();

// Whether web views get WebKit's fake camera and microphone instead of the
// machine's (the e2e build, for media permission tests).
bool mockCaptureDevices();

// Whether the process keeps a start-up timeline and writes it on standard
// error once the first page has loaded (the benchmark build).
bool startupTimeline();

// The 32x32 RGBA default window icon (assets/window-icon-32x32.rgba).
extern const uint8_t kWindowIconRgba[];
extern const size_t kWindowIconRgbaSize;

}  // namespace ph::generated
