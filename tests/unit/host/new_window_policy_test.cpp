#include "host/navigation/new_window_policy.h"

#include <gtest/gtest.h>

namespace ph::host {
namespace {

TEST(NewWindowPolicy, UserStartedWebAndMailLinksGoToTheDesktop) {
  const struct {
    const char* url;
    bool gesture;
    std::optional<std::string> opened;
  } cases[] = {
      {"https://docs.example/guide?x=1#top", true, "https://docs.example/guide?x=1#top"},
      {"HTTP://Docs.Example", true, "http://docs.example/"},
      {"mailto:help@varnel.example?subject=hi", true, "mailto:help@varnel.example?subject=hi"},
      // Without a click or key press a page could send the desktop anywhere.
      {"https://docs.example/", false, std::nullopt},
      {"mailto:help@varnel.example", false, std::nullopt},
      // Every other scheme opens nothing.
      {"file:///etc/passwd", true, std::nullopt},
      {"javascript:alert(1)", true, std::nullopt},
      {"vantle://localhost/index.html", true, std::nullopt},
      {"ipc://localhost/x", true, std::nullopt},
      {"ftp://files.example/", true, std::nullopt},
      {"data:text/html,hi", true, std::nullopt},
      {"about:blank", true, std::nullopt},
      {"", true, std::nullopt},
      {"https://", true, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(externalUrlFor({c.url, c.gesture}), c.opened) << c.url << " gesture " << c.gesture;
  }
}

}  // namespace
}  // namespace ph::host
