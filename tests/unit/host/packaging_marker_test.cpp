#include "host/desktop/packaging_marker.h"

#include <gtest/gtest.h>

#include <string>

namespace ph::host {
namespace {

TEST(PackagingMarker, EachKindIsRecognisedFromItsMarker) {
  const struct {
    BundleKind kind;
    const char* code;
    const char* name;
  } kinds[] = {{BundleKind::Deb, "deb", "deb"},
               {BundleKind::Rpm, "rpm", "rpm"},
               {BundleKind::App, "app", "app"},
               {BundleKind::Msi, "msi", "msi"},
               {BundleKind::Nsis, "nsi", "nsis"}};
  for (const auto& k : kinds) {
    EXPECT_EQ(markerCode(k.kind), k.code);
    EXPECT_EQ(bundleTypeName(k.kind), k.name);
    std::string marker = std::string(kMarkerPrefix) + k.code;
    ASSERT_EQ(marker.size(), kMarkerSize);
    EXPECT_EQ(bundleKindOf(marker), k.kind) << marker;
  }
}

TEST(PackagingMarker, AnythingElseIsNoKind) {
  for (std::string marker : {
           std::string("PELORINHALL-BUNDLE-KIND=raw"),  // the unpackaged build
           std::string("PELORINHALL-BUNDLE-KIND=Deb"),
           std::string("PELORINHALL-BUNDLE-KIND=nsis"),  // 28 bytes
           std::string("PELORINHALL-BUNDLE-KIND=de"),    // 26 bytes
           std::string("PELORINHALL-BUNDLE-KIND=de\0", 27),
           std::string("XELORINHALL-BUNDLE-KIND=deb"),
           std::string("PELORINHALL-BUNDLE-KINDxdeb"),
           std::string(),
           std::string(27, '\0'),
       })
    EXPECT_EQ(bundleKindOf(marker), std::nullopt) << marker;
}

TEST(PackagingMarker, ThisBuildCarriesTheUnpackagedMarker) {
  std::string_view marker = packagingMarker();
  ASSERT_EQ(marker.size(), kMarkerSize);
  EXPECT_EQ(marker, std::string(kMarkerPrefix) + std::string(kUnpackagedKind));
  EXPECT_EQ(bundleKindOf(marker), std::nullopt);
}

}  // namespace
}  // namespace ph::host
