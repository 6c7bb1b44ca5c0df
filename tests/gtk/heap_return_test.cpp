// The GTK backend under a real display hands the heap pages that start-up
// freed back to the system once the first page has loaded: the C library
// would otherwise keep them resident for reuse. It does so once a process,
// so this test has an executable of its own.
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <vector>

#include "platform/gtk/gtk_platform.h"
#include "run_folder.h"

namespace ph::platform::gtk {
namespace {

long residentKiB() {
  long pages = 0;
  long resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Runs `then` from an idle of the lowest priority queued after those already
// waiting, so that every idle the backend queued at the page's load has run.
struct AfterIdles {
  int hops;
  std::function<void()> then;
};

gboolean afterIdles(gpointer data) {
  auto* after = static_cast<AfterIdles*>(data);
  if (--after->hops > 0) return G_SOURCE_CONTINUE;
  after->then();
  return G_SOURCE_REMOVE;
}

TEST(GtkHeapReturn, PagesFreedBeforeTheFirstLoadGoBackToTheSystem) {
  auto created = createPlatform();
  ASSERT_TRUE(created) << created.error().message;
  Platform& platform = **created;
  const std::string folder = runFolder();
  ASSERT_FALSE(folder.empty());

  // 128 MiB of small blocks, written so that they are resident, then freed
  // below one block that stays: free() shrinks the heap only from its top,
  // so on its own it keeps all of them. Making the window and its web view
  // takes some of them again and maps more of its own: under X11 the
  // process holds about 47 MiB less after the load, under weston more.
  constexpr std::size_t kBlock = 1024;
  constexpr std::size_t kCount = 128 * 1024;
  std::vector<void*> blocks(kCount);
  for (auto& block : blocks) {
    block = std::malloc(kBlock);
    ASSERT_NE(block, nullptr);
    std::memset(block, 1, kBlock);
    asm volatile("" : : "r"(block) : "memory");  // the writes must happen
  }
  void* fence = std::malloc(kBlock);
  asm volatile("" : : "r"(fence) : "memory");
  for (void* block : blocks) std::free(block);
  const long held = residentKiB();

  long afterReady = 0;
  long afterLoad = held;
  bool loaded = false;
  AfterIdles after{2, [&] {
                     afterLoad = residentKiB();
                     platform.quit();
                   }};
  WebViewOptions page;
  page.label = "heap";
  page.url = "heap://host/page";
  page.dataDirectory = folder + "/data";
  page.cacheDirectory = folder + "/cache";
  page.schemes.push_back({"heap", [](SchemeRequest, std::unique_ptr<SchemeResponder> responder) {
                            responder->respond({200, {{"Content-Type", "text/html"}}, "<p>loaded</p>"});
                          }});
  page.onPageLoad = [&](const PageLoadEvent& event) {
    if (event.kind != PageLoadEvent::Kind::Finished || loaded) return;
    loaded = true;
    g_idle_add_full(G_PRIORITY_LOW, afterIdles, &after, nullptr);
  };
  std::unique_ptr<Window> window;
  // A page that never loads ends the loop too, and the test with a failure.
  guint giveUp = g_timeout_add_seconds(
      60,
      +[](gpointer p) {
        static_cast<Platform*>(p)->quit();
        return G_SOURCE_REMOVE;
      },
      &platform);
  platform.run({[] {},
                [&] {
                  // Nothing is given back before a page has loaded.
                  afterReady = residentKiB();
                  WindowOptions options;
                  options.title = "heap";
                  options.innerSize = {320, 240};
                  auto made = platform.createWindow(options, {}, &page);
                  if (!made) {
                    ADD_FAILURE() << made.error().message;
                    platform.quit();
                    return;
                  }
                  window = std::move(*made);
                },
                nullptr});
  if (loaded) g_source_remove(giveUp);
  window.reset();
  std::free(fence);

  ASSERT_TRUE(loaded);
  EXPECT_LT(held - afterReady, 32 * 1024)
      << "given back before the page loaded: " << held << " KiB, then " << afterReady << " KiB at the ready pass";
  EXPECT_GE(held - afterLoad, 32 * 1024) << "resident " << held << " KiB before the loop, " << afterLoad
                                         << " KiB after the first page loaded";
}

}  // namespace
}  // namespace ph::platform::gtk
