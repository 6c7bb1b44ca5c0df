// The packaging marker: a fixed 27-byte text in the executable's constant
// data that records what kind of package the executable was shipped in. The
// packaging step overwrites it in place (the Debian package's install step
// writes the "deb" kind into the installed binary); a build that no package
// step touched carries the kind "raw", which is none of the package kinds.
//
// The text is kMarkerPrefix followed by a three-letter kind. Nothing at
// start-up reads it; only the app module's bundle_type command does.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace ph::host {

inline constexpr std::size_t kMarkerSize = 27;
inline constexpr std::string_view kMarkerPrefix = "PELORINHALL-BUNDLE-KIND=";
inline constexpr std::size_t kMarkerKindSize = kMarkerSize - kMarkerPrefix.size();
static_assert(kMarkerKindSize == 3);
// The kind a build carries until a packaging step overwrites it.
inline constexpr std::string_view kUnpackagedKind = "raw";

enum class BundleKind { Deb, Rpm, App, Msi, Nsis };

// The kind's code in the marker ("deb", "rpm", "app", "msi", "nsi") and the
// name the bundle_type command answers ("deb", "rpm", "app", "msi", "nsis").
std::string_view markerCode(BundleKind kind);
std::string_view bundleTypeName(BundleKind kind);

// The package kind recorded in `marker` (the 27 bytes of a marker), or
// nullopt when they are not a marker of one of the five kinds.
std::optional<BundleKind> bundleKindOf(std::string_view marker);

// The 27 bytes of this executable's marker, as they are in the file now.
std::string_view packagingMarker();

}  // namespace ph::host
