/*
 * Checks where downloads and website data go, against a real but temporary home folder. Each test
 * starts with HOME pointing at a fresh directory and XDG_DATA_HOME unset, and the previous
 * environment is put back afterwards. The environment belongs to the whole process, so these tests
 * must not run in parallel threads.
 */
#include "host/desktop/user_dirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace ph::host {
namespace {

namespace fs = std::filesystem;

// Points HOME (and the XDG data folder) somewhere for one test.
struct UserDirs : ::testing::Test {
  fs::path home;
  std::string savedHome, savedData;
  // Kept apart from the strings because a variable set to an empty value must be restored as
  // empty, not removed.
  bool hadHome = false, hadData = false;

  void SetUp() override {
    if (const char* h = std::getenv("HOME")) hadHome = true, savedHome = h;
    if (const char* d = std::getenv("XDG_DATA_HOME")) hadData = true, savedData = d;
    // A writable array, since mkdtemp replaces the X characters in place with the name it created.
    char pattern[] = "/tmp/ph-user-dirs-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home = pattern;
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_DATA_HOME");
  }
  void TearDown() override {
    if (hadHome)
      setenv("HOME", savedHome.c_str(), 1);
    else
      unsetenv("HOME");
    if (hadData)
      setenv("XDG_DATA_HOME", savedData.c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
    fs::remove_all(home);
  }
};

TEST_F(UserDirs, DownloadsGoWhereTheDesktopSays) {
  std::string chinese = (home / "下载").string();
  EXPECT_EQ(downloadsDirectory(chinese), chinese);
  EXPECT_TRUE(fs::is_directory(chinese));  // created when missing
  EXPECT_FALSE(fs::exists(home / "Downloads"));
}

TEST_F(UserDirs, DownloadsFallBackToTheDownloadsFolder) {
  std::string downloads = (home / "Downloads").string();
  // None named, the home folder itself (xdg-user-dirs' "switched off"), or
  // a relative name: ~/Downloads.
  for (std::optional<std::string> desktop :
       {std::optional<std::string>(), std::optional<std::string>(home.string()),
        std::optional<std::string>(home.string() + "/"), std::optional<std::string>("relative/dir"),
        std::optional<std::string>("")}) {
    // The trailing slash case matters: the home path with "/" appended still counts as the home
    // folder itself.
    EXPECT_EQ(downloadsDirectory(desktop), downloads) << desktop.value_or("(none)");
  }
  EXPECT_TRUE(fs::is_directory(downloads));
}

TEST_F(UserDirs, WithoutHomeTheUserDatabaseNamesTheHomeFolder) {
  unsetenv("HOME");
  const passwd* pw = getpwuid(getuid());
  ASSERT_NE(pw, nullptr);
  EXPECT_EQ(homeDirectory(), pw->pw_dir);
  // The website data follows, never a shared temporary folder.
  EXPECT_EQ(websiteDataDirectory("com.varnel.hall"), std::string(pw->pw_dir) + "/.local/share/com.varnel.hall");
  // HOME is still unset here, so an XDG data folder is used without needing a home folder.
  setenv("XDG_DATA_HOME", "/data/xdg", 1);
  EXPECT_EQ(websiteDataDirectory("com.varnel.hall"), "/data/xdg/com.varnel.hall");
}

}  // namespace
}  // namespace ph::host
