#include "host/desktop/packaging_marker.h"

#include <array>

namespace ph::host {

namespace {

constexpr std::array<BundleKind, 5> kKinds{BundleKind::Deb, BundleKind::Rpm, BundleKind::App, BundleKind::Msi,
                                           BundleKind::Nsis};

}  // namespace

// The marker itself. `used` and `retain` keep it in the executable through
// link-time optimisation and section garbage collection; the packaging step
// finds it by its text, so it must appear exactly once in the file: the
// comparison below never spells a whole marker out.
#define PH_UNPACKAGED_MARKER "PELORINHALL-BUNDLE-KIND=raw"
static_assert(sizeof(PH_UNPACKAGED_MARKER) == kMarkerSize + 1);
static_assert(std::string_view(PH_UNPACKAGED_MARKER).starts_with(kMarkerPrefix));
static_assert(std::string_view(PH_UNPACKAGED_MARKER).ends_with(kUnpackagedKind));

extern "C" {
extern const char ph_packaging_marker[kMarkerSize + 1];
[[gnu::used, gnu::retain]] const char ph_packaging_marker[kMarkerSize + 1] = PH_UNPACKAGED_MARKER;
}

std::string_view markerCode(BundleKind kind) {
  switch (kind) {
    case BundleKind::Deb:
      return "deb";
    case BundleKind::Rpm:
      return "rpm";
    case BundleKind::App:
      return "app";
    case BundleKind::Msi:
      return "msi";
    case BundleKind::Nsis:
      return "nsi";
  }
  return {};
}

std::string_view bundleTypeName(BundleKind kind) {
  return kind == BundleKind::Nsis ? std::string_view("nsis") : markerCode(kind);
}

std::optional<BundleKind> bundleKindOf(std::string_view marker) {
  if (marker.size() != kMarkerSize || !marker.starts_with(kMarkerPrefix)) return std::nullopt;
  std::string_view code = marker.substr(kMarkerPrefix.size());
  for (BundleKind kind : kKinds)
    if (code == markerCode(kind)) return kind;
  return std::nullopt;
}

std::string_view packagingMarker() {
  // The bytes may have been rewritten in the file after compilation: hide
  // where the pointer points so that the compiler cannot read the initial
  // text at compile time and fold the comparison to a constant.
  const char* p = ph_packaging_marker;
  asm volatile("" : "+r"(p) : : "memory");
  return {p, kMarkerSize};
}

}  // namespace ph::host
