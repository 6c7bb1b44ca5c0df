#include "host/policy/file_drag.h"

#include <gtest/gtest.h>

namespace ph::host {
namespace {

using Paths = std::optional<std::vector<std::string>>;

TEST(FileDrag, OnlyLocalFileUrisMakeAFileDrag) {
  const struct {
    std::vector<std::string> uris;
    Paths paths;
  } cases[] = {
      {{"file:///home/u/report.pdf"}, std::vector<std::string>{"/home/u/report.pdf"}},
      {{"file://localhost/tmp/a%20b.txt"}, std::vector<std::string>{"/tmp/a b.txt"}},
      // Percent-encoded bytes are the file name's own bytes (UTF-8 or not).
      {{"file:///tmp/%E4%B8%8B%E8%BD%BD/x", "file:///tmp/%FF"},
       std::vector<std::string>{"/tmp/\xE4\xB8\x8B\xE8\xBD\xBD/x", "/tmp/\xFF"}},
      // A link dragged inside a page, or from a browser, is not a file drag.
      {{"https://hall.example/item/7"}, std::nullopt},
      {{"http://a.example/", "mailto:x@y.example"}, std::nullopt},
      // A mixed list is a file drag of its files.
      {{"https://a.example/", "file:///etc/hosts"}, std::vector<std::string>{"/etc/hosts"}},
      // Files of another machine, and names no local path can carry.
      {{"file://server/share/x"}, std::nullopt},
      {{"file:///tmp/a%2Fb"}, std::nullopt},
      {{"file:///tmp/a%00b"}, std::nullopt},
      {{"not a uri", ""}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    std::string what = c.uris.empty() ? "(none)" : c.uris.front();
    EXPECT_EQ(fileDragPaths(c.uris), c.paths) << what;
  }
}

}  // namespace
}  // namespace ph::host
