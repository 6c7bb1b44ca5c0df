// The GTK backend under a real display hands the heap pages that start-up
// freed back to the system once the loop's ready pass has run: the C library
// would otherwise keep them resident for reuse.
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <vector>

#include "platform/gtk/gtk_platform.h"

namespace ph::platform::gtk {
namespace {

long residentKiB() {
  long pages = 0;
  long resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Runs `then` from an idle of the lowest priority queued after those already
// waiting, so that every idle the backend queued at the ready pass has run.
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

TEST(GtkHeapReturn, PagesFreedBeforeReadyGoBackToTheSystem) {
  auto created = createPlatform();
  ASSERT_TRUE(created) << created.error().message;
  Platform& platform = **created;

  // 48 MiB of small blocks, written so that they are resident, then freed
  // below one block that stays: free() shrinks the heap only from its top,
  // so on its own it keeps all of them.
  constexpr std::size_t kBlock = 1024;
  constexpr std::size_t kCount = 48 * 1024;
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

  long afterReady = held;
  AfterIdles after{2, [&] {
                     afterReady = residentKiB();
                     platform.quit();
                   }};
  platform.run({[] {}, [&] { g_idle_add_full(G_PRIORITY_LOW, afterIdles, &after, nullptr); }, nullptr});
  std::free(fence);

  EXPECT_GE(held - afterReady, 32 * 1024)
      << "resident " << held << " KiB before the loop, " << afterReady << " KiB after its ready pass";
}

}  // namespace
}  // namespace ph::platform::gtk
