// The GTK backend under a real display keeps the promises of the platform
// interface: window state round trips, sizes, scheme answers and the
// permission decisions the host makes. Every wait runs the main loop until
// a condition holds or a deadline passes; none sleeps for a fixed time.
#include <gdk/gdkwayland.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gtk/gtk_platform.h"
#include "posted_text.h"
#include "run_folder.h"
#include "run_until.h"

namespace ph::platform::gtk {
namespace {

using namespace std::chrono_literals;

// The engine keeps one web context, and so one data directory, for the
// whole process: one folder serves every test (run_folder.h).
class DataDirectory : public ::testing::Environment {
 public:
  static const std::string& path() { return path_; }
  void SetUp() override {
    path_ = runFolder();
    ASSERT_FALSE(path_.empty());
  }

 private:
  static inline std::string path_;
};
const auto* const kDataDirectory = ::testing::AddGlobalTestEnvironment(new DataDirectory);

class GtkBackend : public ::testing::Test {
 protected:
  void SetUp() override {
    auto created = createPlatform();
    ASSERT_TRUE(created) << created.error().message;
    platform_ = std::move(*created);
  }
  void TearDown() override { windows_.clear(); }

  Window& window(WindowOptions options, const WebViewOptions* webView = nullptr) {
    auto created = platform_->createWindow(options, {}, webView);
    EXPECT_TRUE(created) << created.error().message;
    if (!created) std::abort();
    windows_.push_back(std::move(*created));
    return *windows_.back();
  }

  // A web view on the scheme "contract" whose one page is `html`; the page
  // posts to the "contract" message handler, whose bodies land in `messages_`.
  WebViewOptions pageOptions(std::string html) {
    WebViewOptions o;
    o.label = "contract";
    o.url = "contract://host/page";
    o.dataDirectory = DataDirectory::path() + "/data";
    o.cacheDirectory = DataDirectory::path() + "/cache";
    o.messageHandlerName = "contract";
    o.onMessage = [this](ScriptMessage m) {
      messages_.push_back(wholeText(m));
      posted_.push_back(m.text);
    };
    auto page = std::make_shared<std::string>(std::move(html));
    o.schemes.push_back({"contract", [this, page](SchemeRequest request, std::unique_ptr<SchemeResponder> responder) {
                           if (request.uri != "contract://host/page") return;  // dropped: released unanswered
                           ++pageRequests_;
                           responder->respond({200, {{"Content-Type", "text/html"}}, *page});
                           // A second answer to the same request is ignored.
                           responder->respond({200, {{"Content-Type", "text/html"}}, "<p>second</p>"});
                         }});
    return o;
  }

  static WindowOptions smallWindow() {
    WindowOptions o;
    o.title = "contract";
    o.innerSize = {480, 320};
    return o;
  }

  std::unique_ptr<Platform> platform_;
  std::vector<std::unique_ptr<Window>> windows_;
  std::vector<std::string> messages_;
  std::vector<std::shared_ptr<const PostedText>> posted_;
  int pageRequests_ = 0;
};

TEST_F(GtkBackend, InnerSizeAfterCreationIsTheRequestedOne) {
  WindowOptions options = smallWindow();
  options.innerSize = {640, 420};
  WebViewOptions page = pageOptions("<p>sized</p>");
  Window& w = window(options, &page);
  auto expected = [&] {
    const double scale = w.scaleFactor();
    return PhysicalSize{uint32_t(std::lround(640 * scale)), uint32_t(std::lround(420 * scale))};
  };
  EXPECT_TRUE(runUntil([&] { return w.innerSize() == expected(); }))
      << "inner size " << w.innerSize().width << "x" << w.innerSize().height << ", scale " << w.scaleFactor();
}

TEST_F(GtkBackend, FullscreenRoundTrip) {
  WebViewOptions page = pageOptions("<p>full screen</p>");
  Window& w = window(smallWindow(), &page);
  ASSERT_TRUE(runUntil([&] { return w.innerSize().width > 1; }));
  ASSERT_FALSE(w.isFullscreen());
  const PhysicalSize before = w.innerSize();
  w.setFullscreen(true);
  ASSERT_TRUE(runUntil([&] { return w.isFullscreen(); }));
  w.setFullscreen(false);
  ASSERT_TRUE(runUntil([&] { return !w.isFullscreen(); }));
  EXPECT_TRUE(runUntil([&] { return w.innerSize() == before; }))
      << "inner size " << w.innerSize().width << "x" << w.innerSize().height << " after leaving full screen, "
      << before.width << "x" << before.height << " before";
}

TEST_F(GtkBackend, ASchemeRequestIsAnsweredExactlyOnce) {
  WebViewOptions options = pageOptions(
      "<p>first</p><script>"
      "window.webkit.messageHandlers.contract.postMessage(document.querySelector('p').textContent);"
      "</script>");
  window(smallWindow(), &options);
  ASSERT_TRUE(runUntil([&] { return !messages_.empty(); }));
  EXPECT_EQ(messages_, (std::vector<std::string>{"first"}));  // the first answer, not the second
  EXPECT_EQ(pageRequests_, 1);
}

TEST_F(GtkBackend, PostedTextsAreReadInPlaceAPartAtATime) {
  // Only strings arrive. Their length is the page's; reads of any size
  // give back the text whole, and a read never ends inside a surrogate
  // pair (each smile is two units).
  WebViewOptions options = pageOptions(
      "<script>"
      "const post = (m) => window.webkit.messageHandlers.contract.postMessage(m);"
      "post({not: 'a string'}); post(42);"
      "post('a\\u00e9\\u{1F600}b\\u{1F600}\\u{1F600}c'.repeat(3));"
      "post('x'.repeat(3 << 20) + '\\u{1F600}');"
      "</script>");
  window(smallWindow(), &options);
  ASSERT_TRUE(runUntil([&] { return posted_.size() >= 2; }));
  ASSERT_EQ(posted_.size(), 2u);
  const std::string smiles =
      "a\xC3\xA9\xF0\x9F\x98\x80"
      "b\xF0\x9F\x98\x80\xF0\x9F\x98\x80"
      "c";
  EXPECT_EQ(messages_[0], smiles + smiles + smiles);
  EXPECT_EQ(posted_[0]->length(), 3u * 10u);
  for (size_t count : {2u, 3u, 4u, 7u}) {
    std::string text;
    size_t reads = 0;
    for (size_t at = 0; at < posted_[0]->length(); ++reads) {
      size_t next = posted_[0]->read(at, count, text);
      ASSERT_GT(next, at);
      ASSERT_LE(next - at, count);
      at = next;
    }
    EXPECT_EQ(text, messages_[0]) << "reads of " << count;
  }
  // The end of a large text, without the rest of it.
  EXPECT_EQ(posted_[1]->length(), (3u << 20) + 2);
  std::string tail;
  EXPECT_EQ(posted_[1]->read(posted_[1]->length() - 3, 3, tail), posted_[1]->length());
  EXPECT_EQ(tail, "x\xF0\x9F\x98\x80");
}

TEST_F(GtkBackend, APermissionDecisionIsCarriedOut) {
  // The engine's fake capture devices ask for permission like real ones;
  // the page reports what getUserMedia made of the decision.
  const char* page =
      "<script>"
      "const post = (m) => window.webkit.messageHandlers.contract.postMessage(m);"
      "navigator.mediaDevices.getUserMedia({audio: true, video: true})"
      "  .then(() => post('granted'), (e) => post('refused: ' + e.name));"
      "</script>";
  const struct {
    bool allow;
    std::string outcome;
  } cases[] = {{true, "granted"}, {false, "refused: NotAllowedError"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.allow ? "allowed" : "denied");
    messages_.clear();
    std::vector<PermissionRequest::Kind> asked;
    WebViewOptions options = pageOptions(page);
    options.mockCaptureDevices = true;
    options.allowPermission = [&, allow = c.allow](const PermissionRequest& request) {
      asked.push_back(request.kind);
      return allow;
    };
    window(smallWindow(), &options);
    ASSERT_TRUE(runUntil([&] { return !messages_.empty(); }));
    EXPECT_EQ(messages_.front(), c.outcome);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front(), PermissionRequest::Kind::UserMedia);
    windows_.clear();
  }
}

}  // namespace
}  // namespace ph::platform::gtk
