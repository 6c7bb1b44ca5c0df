/*
 * Checks the compiled permission catalogue and the Python tools that work from
 * data/catalogue.json. The first tests read the catalogue in memory and pin its totals, stored
 * orders, naming rule and lookups. The CatalogueToolTest cases write input files to a temporary
 * directory, run a script as a child process and inspect its exit status, error text and JSON
 * output. When PH_E2E_GRANTS_COMPILED is defined, a last group compares the grant tables built
 * into the binary with expected values and with what the resolver script prints for the same
 * capabilities.
 */
#include "bridge/authority/catalogue.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bridge/authority/grants.h"

namespace ph::bridge {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Built on first use and kept until the process ends, so the tests can hold references and
// pointers into it.
const PermissionCatalogue& catalogue() {
  static const PermissionCatalogue c = PermissionCatalogue::compiled();
  return c;
}

// Turns a command name into the form used in permission identifiers: "set_title" becomes
// "set-title".
std::string hyphenated(std::string s) {
  std::replace(s.begin(), s.end(), '_', '-');
  return s;
}

// ---------------------------------------------------------------- contents

TEST(PermissionCatalogue, TotalsAndKeyOrder) {
  // The three totals depend on each other: 165 commands with one allow- and one deny- permission
  // each give 330 permissions. A change to the catalogue data has to update them together, along
  // with the per-module table below.
  const auto& modules = catalogue().modules();
  std::vector<std::string> keys;
  size_t permissions = 0, defaultSets = 0;
  for (const auto& [key, m] : modules) {
    keys.push_back(key);
    permissions += m.permissions.size();
    defaultSets += m.defaultSet.has_value() ? 1 : 0;
    EXPECT_TRUE(m.permissionSets.empty()) << key;
    EXPECT_FALSE(m.scopeSchema.has_value()) << key;
  }
  // The map iterates in key order, and "core" comes first because it is a prefix of the other
  // keys.
  EXPECT_EQ(keys, (std::vector<std::string>{"core", "core:app", "core:event", "core:image", "core:menu", "core:path",
                                            "core:resources", "core:tray", "core:webview", "core:window"}));
  EXPECT_EQ(permissions, 330u);
  EXPECT_EQ(catalogue().commands().size(), 165u);
  EXPECT_EQ(defaultSets, 10u);
}

// Expected figures for one module. The command names are null when the module has no commands, so
// they may be read only if commands is above zero.
struct ModuleCase {
  const char* key;
  size_t permissions;
  size_t commands;
  const char* firstCommand;
  const char* lastCommand;
  size_t defaultSize;
  const char* firstDefault;
  const char* lastDefault;
};

// The command counts add up to 165, and each permission count is twice its command count. Default
// members keep a stored order that is not alphabetical: core:event starts with allow-listen and
// ends with allow-emit-to.
const ModuleCase kModuleCases[] = {
    {"core", 0, 0, nullptr, nullptr, 9, "core:path:default", "core:tray:default"},
    {"core:app", 32, 16, "app_hide", "version", 8, "allow-version", "allow-supports-multiple-windows"},
    {"core:event", 8, 4, "emit", "unlisten", 4, "allow-listen", "allow-emit-to"},
    {"core:image", 10, 5, "from_bytes", "size", 5, "allow-new", "allow-size"},
    {"core:menu", 44, 22, "append", "text", 22, "allow-new", "allow-set-icon"},
    {"core:path", 16, 8, "basename", "resolve_directory", 8, "allow-resolve-directory", "allow-is-absolute"},
    {"core:resources", 2, 1, "close", "close", 1, "allow-close", "allow-close"},
    {"core:tray", 24, 12, "get_by_id", "set_visible", 12, "allow-new", "allow-set-show-menu-on-left-click"},
    {"core:webview", 36, 18, "clear_all_browsing_data", "webview_size", 4, "allow-get-all-webviews",
     "allow-internal-toggle-devtools"},
    {"core:window", 158, 79, "activity_name", "unminimize", 28, "allow-get-all-windows",
     "allow-internal-toggle-maximize"},
};

TEST(PermissionCatalogue, ModulesInStoredOrder) {
  for (const ModuleCase& c : kModuleCases) {
    SCOPED_TRACE(c.key);
    const ModulePermissions* m = catalogue().module(c.key);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->permissions.size(), c.permissions);

    std::vector<std::string> commands;
    // The catalogue keeps one flat command list, so a module's share is picked out by key, in list
    // order.
    for (const ModuleCommand& mc : catalogue().commands()) {
      if (mc.moduleKey == c.key) commands.push_back(mc.command);
    }
    ASSERT_EQ(commands.size(), c.commands);
    // The module "core" has only a default set; front() on its empty list, or a comparison with
    // its null names, would be undefined.
    if (c.commands > 0) {
      EXPECT_EQ(commands.front(), c.firstCommand);
      EXPECT_EQ(commands.back(), c.lastCommand);
      // Sorted order here carries over to the permission map: both "_" and "-" sort below the
      // lowercase letters, so swapping one for the other keeps the order. For core:event, "emit"
      // and "unlisten" therefore give "allow-emit" as the first key and "deny-unlisten" as the
      // last.
      EXPECT_TRUE(std::is_sorted(commands.begin(), commands.end()));
      // The first and last permissions of the map are allow-<first> and deny-<last>.
      EXPECT_EQ(m->permissions.begin()->first, "allow-" + hyphenated(c.firstCommand));
      EXPECT_EQ(m->permissions.rbegin()->first, "deny-" + hyphenated(c.lastCommand));
    }

    ASSERT_TRUE(m->defaultSet.has_value());
    EXPECT_EQ(m->defaultSet->identifier, "default");
    EXPECT_EQ(m->defaultSet->description, "");
    // Must be fatal, because front() and back() below need a non-empty list.
    ASSERT_EQ(m->defaultSet->members.size(), c.defaultSize);
    EXPECT_EQ(m->defaultSet->members.front(), c.firstDefault);
    EXPECT_EQ(m->defaultSet->members.back(), c.lastDefault);
  }
}

TEST(PermissionCatalogue, NamingRuleHoldsForEveryModule) {
  for (const auto& [key, m] : catalogue().modules()) {
    SCOPED_TRACE(key);
    std::set<std::string> allowed, denied;
    // The identifiers arrive sorted, so once a deny- entry has been seen no allow- entry may
    // follow.
    bool seenDeny = false;
    for (const auto& [id, p] : m.permissions) {
      EXPECT_EQ(p.identifier, id);
      // The compiled entries carry nothing but an identifier and their commands; the optional
      // fields stay unset.
      EXPECT_FALSE(p.version || p.description || p.allowScope || p.denyScope || p.platforms) << id;
      if (id.starts_with("allow-")) {
        EXPECT_FALSE(seenDeny) << id << " sorts after a deny- permission";
        // Fatal, since the next lines read element 0.
        ASSERT_EQ(p.allowCommands.size(), 1u) << id;
        EXPECT_TRUE(p.denyCommands.empty()) << id;
        EXPECT_EQ(id, "allow-" + hyphenated(p.allowCommands[0]));
        allowed.insert(p.allowCommands[0]);
      } else {
        // Whatever is not allow- must be deny-; a third kind of permission fails here.
        seenDeny = true;
        ASSERT_TRUE(id.starts_with("deny-")) << id;
        ASSERT_EQ(p.denyCommands.size(), 1u) << id;
        EXPECT_TRUE(p.allowCommands.empty()) << id;
        EXPECT_EQ(id, "deny-" + hyphenated(p.denyCommands[0]));
        denied.insert(p.denyCommands[0]);
      }
      for (const auto& c : p.allowCommands)
        EXPECT_EQ(c.find_first_not_of("abcdefghijklmnopqrstuvwxyz_"), std::string::npos);
    }
    // Equal sets mean that a command which can be allowed can also be denied. The size check then
    // rules out a command named by two permissions of the same kind, as the set would hold it once
    // while the map counts it twice.
    EXPECT_EQ(allowed, denied);
    EXPECT_EQ(allowed.size() * 2, m.permissions.size());
  }
}

TEST(PermissionCatalogue, DefaultSets) {
  const auto& core = catalogue().module("core")->defaultSet->members;
  // The order is part of the expectation: core:path comes first although core:app sorts before it.
  EXPECT_EQ(core, (std::vector<std::string>{"core:path:default", "core:event:default", "core:window:default",
                                            "core:webview:default", "core:app:default", "core:image:default",
                                            "core:resources:default", "core:menu:default", "core:tray:default"}));
  EXPECT_EQ(catalogue().module("core:event")->defaultSet->members,
            (std::vector<std::string>{"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"}));

  const auto& app = catalogue().module("core:app")->defaultSet->members;
  auto has = [](const std::vector<std::string>& v, const char* s) {
    return std::find(v.begin(), v.end(), s) != v.end();
  };
  EXPECT_TRUE(has(app, "allow-vantle-version"));
  // Commands that end or hide the application must be granted by name; the default set does not
  // include them.
  for (const char* absent : {"allow-exit", "allow-app-hide", "allow-app-show"})
    EXPECT_FALSE(has(app, absent)) << absent;

  // The window defaults contain no setter, so changing a window's properties takes an explicit
  // permission.
  for (const auto& member : catalogue().module("core:window")->defaultSet->members) {
    EXPECT_FALSE(member.starts_with("allow-set-")) << member;
  }
  EXPECT_TRUE(has(catalogue().module("core:window")->defaultSet->members, "allow-internal-toggle-maximize"));

  // Every member names a permission of its own module or another module's default set.
  for (const auto& [key, m] : catalogue().modules()) {
    for (const auto& member : m.defaultSet->members) {
      // A colon separates the two kinds of member. "allow-close" is looked up in the module
      // itself, while "core:path:default" is cut at its last colon and leads to the module
      // "core:path".
      if (member.find(':') == std::string::npos) {
        EXPECT_NE(catalogue().permission(key, member), nullptr) << key << " " << member;
      } else {
        const std::string target = member.substr(0, member.rfind(':'));
        EXPECT_TRUE(member.ends_with(":default")) << member;
        ASSERT_NE(catalogue().module(target), nullptr) << member;
        EXPECT_TRUE(catalogue().module(target)->defaultSet.has_value()) << member;
      }
    }
  }
}

TEST(PermissionCatalogue, Lookups) {
  // Unknown keys give a null pointer and not an error. "window" fails because the full key is
  // "core:window", and "allow_set_title" because identifiers are written with hyphens.
  EXPECT_EQ(catalogue().module("core:nothing"), nullptr);
  EXPECT_EQ(catalogue().module("window"), nullptr);
  EXPECT_EQ(catalogue().module(""), nullptr);
  EXPECT_EQ(catalogue().permission("core:window", "allow-fly"), nullptr);
  EXPECT_EQ(catalogue().permission("core:nothing", "allow-close"), nullptr);
  EXPECT_EQ(catalogue().permission("core:window", "allow_set_title"), nullptr);

  struct Case {
    const char* module;
    const char* id;
    std::vector<std::string> allow, deny;
  };
  // Each identifier fills exactly one of the two command lists and leaves the other empty. The
  // longer names check that each hyphen maps back to an underscore.
  const Case cases[] = {
      {"core:app", "allow-fetch-data-store-identifiers", {"fetch_data_store_identifiers"}, {}},
      {"core:app", "deny-fetch-data-store-identifiers", {}, {"fetch_data_store_identifiers"}},
      {"core:menu", "allow-set-as-help-menu-for-nsapp", {"set_as_help_menu_for_nsapp"}, {}},
      {"core:window", "allow-set-title", {"set_title"}, {}},
      {"core:window", "deny-start-resize-dragging", {}, {"start_resize_dragging"}},
      {"core:tray", "allow-set-icon-with-as-template", {"set_icon_with_as_template"}, {}},
      {"core:resources", "deny-close", {}, {"close"}},
  };
  for (const Case& c : cases) {
    const Permission* p = catalogue().permission(c.module, c.id);
    ASSERT_NE(p, nullptr) << c.module << " " << c.id;
    EXPECT_EQ(p->allowCommands, c.allow) << c.id;
    EXPECT_EQ(p->denyCommands, c.deny) << c.id;
  }
}

TEST(PermissionCatalogue, CommandListAndFullNames) {
  const auto commands = catalogue().commands();
  ASSERT_FALSE(commands.empty());
  // The list runs by module and then by command, so its ends are the first command of core:app and
  // the last of core:window.
  EXPECT_EQ(commands.front().fullName(), "plugin:app|app_hide");
  EXPECT_EQ(commands.back().fullName(), "plugin:window|unminimize");
  std::set<std::string> names;
  for (const auto& c : commands) {
    EXPECT_EQ(c.moduleKey, "core:" + c.module);
    names.insert(c.fullName());
  }
  // A set drops repeats, so equal sizes prove the full names unique. The bare command is not
  // enough: "close" exists for both resources and window, and only the module part keeps them
  // apart.
  EXPECT_EQ(names.size(), commands.size());
  EXPECT_TRUE(names.count("plugin:tray|set_show_menu_on_left_click"));
  EXPECT_TRUE(names.count("plugin:webview|set_webview_zoom"));
  EXPECT_EQ(PermissionCatalogue::moduleName("core:window"), "window");
  // The root module has no part after "core:", so its short name is empty.
  EXPECT_EQ(PermissionCatalogue::moduleName("core"), "");
}

// ---------------------------------------------------------------- build tools

struct RunResult {
  // Exit code of the script, or -1 if it did not exit normally, for instance when a signal ended
  // it.
  int status = -1;
  // What the script wrote to stderr; the failure tests search it for their message.
  std::string err;
};

// Gives each test its own temporary directory and the helpers to run the scripts. Inputs go in
// through write(), run() starts python3 and collects the result, and resolve() wraps run() for the
// capability resolver. Files with the same name overwrite each other within a test, so a result
// must be read before the next run.
class CatalogueToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so it needs a writable string, and dir_ may be
    // taken from it only afterwards.
    std::string tmpl = (fs::temp_directory_path() / "ph-catalogue-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The scripts and the catalogue data are read from the source tree, so these tests need it at
  // run time as well as at build time.
  static std::string source(const char* rel) { return std::string(PH_SOURCE_DIR) + "/" + rel; }

  std::string write(const std::string& name, const std::string& text) {
    const fs::path p = dir_ / name;
    // The stream is a temporary and closes at the end of the statement, so the text is on disk
    // before a script opens the file.
    std::ofstream(p) << text;
    return p.string();
  }

  // Gives an empty string if the file cannot be opened.
  static std::string read(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  // The arguments pass through a shell, so callers put single quotes around their paths. Standard
  // output is dropped; only stderr and the exit status come back.
  RunResult run(const std::string& args) {
    const fs::path err = dir_ / "stderr.txt";
    const std::string cmd = "python3 " + args + " >/dev/null 2>'" + err.string() + "'";
    const int raw = std::system(cmd.c_str());
    RunResult r;
    // system() returns a wait status and not the exit code, which has to be unpacked first.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.err = read(err);
    return r;
  }

  // Resolves `capabilities` (a file path, or "" for none) and returns the JSON tables.
  json resolve(const std::string& capabilities, RunResult* result = nullptr) {
    const fs::path out = dir_ / "resolved.json";
    // Removes the output of an earlier call in the same test, so that stale tables cannot pass for
    // the result of this run.
    fs::remove(out);
    std::string args = "'" + source("tools/resolve_capabilities.py") + "' --catalogue '" +
                       source("data/catalogue.json") + "' --json '" + out.string() + "'";
    // An empty path leaves the option out altogether, which is a different case from naming an
    // empty file.
    if (!capabilities.empty()) args += " --capabilities '" + capabilities + "'";
    RunResult r = run(args);
    if (result) *result = r;
    // A failed run gives null JSON. Callers that expect success pass a RunResult and assert the
    // status before they index the tables.
    if (r.status != 0) return json();
    return json::parse(read(out));
  }

  fs::path dir_;
};

TEST_F(CatalogueToolTest, NoCapabilityGivesEmptyTables) {
  // Five ways to say "no capabilities": no file, an empty file, blanks only, an empty list and an
  // empty list inside an object. They must all succeed and grant nothing.
  for (const std::string& caps : {std::string(), write("empty.json", ""), write("blank.json", " \n"),
                                  write("list.json", "[]"), write("wrapped.json", R"({"capabilities": []})")}) {
    RunResult r;
    const json tables = resolve(caps, &r);
    // Fatal, because indexing a constant null JSON value by key throws.
    ASSERT_EQ(r.status, 0) << caps << ": " << r.err;
    EXPECT_TRUE(tables["allowed"].empty()) << caps;
    EXPECT_TRUE(tables["denied"].empty()) << caps;
    EXPECT_EQ(tables["hasApplicationManifest"], false);
  }
}

TEST_F(CatalogueToolTest, ResolvesSetsPermissionsAndContexts) {
  // Capability one covers local callers and a.example, since "local" is on unless switched off.
  // Capability two switches it off and names two remote patterns. Each command is therefore
  // expanded once per context of the capability that lists it.
  const std::string caps = write("caps.json", R"([
    {"identifier": "one", "windows": ["main", "pop-*"], "webviews": ["wv"],
     "remote": {"urls": ["https://a.example/*"]},
     "permissions": ["core:event:default", "core:window:allow-close", "core:window:deny-close",
                     "core:event:allow-listen"]},
    {"identifier": "two", "local": false, "windows": ["*"],
     "remote": {"urls": ["https://b.example/*", "https://c.example/*"]},
     "permissions": ["core:window:allow-close"]}
  ])");
  RunResult r;
  const json t = resolve(caps, &r);
  ASSERT_EQ(r.status, 0) << r.err;

  std::vector<std::string> keys;
  for (const auto& [k, v] : t["allowed"].items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"plugin:event|emit", "plugin:event|emit_to", "plugin:event|listen",
                                            "plugin:event|unlisten", "plugin:window|close"}));
  // Listen is named twice by capability one: still one grant per context.
  const json& listen = t["allowed"]["plugin:event|listen"];
  // The default set of core:event already contains allow-listen, so naming it again must not add
  // to the two contexts, local and a.example.
  ASSERT_EQ(listen.size(), 2u);
  EXPECT_EQ(listen[0]["context"], json({{"kind", "local"}}));
  EXPECT_EQ(listen[1]["context"], json({{"kind", "remote"}, {"urlPattern", "https://a.example/*"}}));
  EXPECT_EQ(listen[0]["windows"], json({"main", "pop-*"}));
  EXPECT_EQ(listen[0]["webviews"], json({"wv"}));

  // Grants in table order: capability one (local, a.example), then two (b, c).
  const json& close = t["allowed"]["plugin:window|close"];
  // Two contexts from each capability make four grants. Entries 2 and 3 belong to capability two
  // and carry its window pattern "*".
  ASSERT_EQ(close.size(), 4u);
  EXPECT_EQ(close[2]["context"]["urlPattern"], "https://b.example/*");
  EXPECT_EQ(close[3]["context"]["urlPattern"], "https://c.example/*");
  EXPECT_EQ(close[3]["windows"], json({"*"}));

  // Only capability one lists deny-close, so the denial has its two contexts. The allowed grants
  // for the same command stay in their table: the resolver records both, and the choice between
  // them is made when a call is decided.
  ASSERT_EQ(t["denied"].size(), 1u);
  EXPECT_EQ(t["denied"]["plugin:window|close"].size(), 2u);
}

// The expected keys are computed from the compiled catalogue and compared with the script's output
// from the JSON data, so the test also notices when the two drift apart.
TEST_F(CatalogueToolTest, CoreDefaultExpandsToEveryModuleDefault) {
  RunResult r;
  const json t = resolve(write("caps.json", R"({"identifier": "all", "windows": ["main"],
                                               "permissions": ["core:default"]})"),
                         &r);
  ASSERT_EQ(r.status, 0) << r.err;
  size_t expected = 0;
  std::set<std::string> expectedKeys;
  for (const auto& [key, m] : catalogue().modules()) {
    // The members of "core" name other default sets, not permissions, so the lookup below would
    // find nothing for them.
    if (key == "core") continue;
    expected += m.defaultSet->members.size();
    for (const auto& member : m.defaultSet->members) {
      // For example, allow-close in core:resources allows the command "close" and gives the key
      // "plugin:resources|close".
      expectedKeys.insert("plugin:" + PermissionCatalogue::moduleName(key) + "|" +
                          catalogue().permission(key, member)->allowCommands.at(0));
    }
  }
  // The sum of the default sizes without "core": 8 + 4 + 5 + 22 + 8 + 1 + 12 + 4 + 28.
  EXPECT_EQ(expected, 92u);
  std::set<std::string> keys;
  for (const auto& [k, v] : t["allowed"].items()) keys.insert(k);
  EXPECT_EQ(keys, expectedKeys);
  EXPECT_TRUE(t["denied"].empty());
  EXPECT_FALSE(keys.count("plugin:app|exit"));
  EXPECT_TRUE(keys.count("plugin:app|vantle_version"));
}

// Each text has one mistake and must end with status 1 and a message naming it. The messages are
// matched as substrings, so the script may print more around them, but a rewording there has to be
// repeated here.
TEST_F(CatalogueToolTest, BadCapabilitiesFailWithAClearMessage) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {R"({"identifier": "c", "windows": ["main"], "permissions": ["core:window:allow-fly"]})",
       "unknown permission 'core:window:allow-fly'"},
      {R"({"identifier": "c", "windows": ["main"], "permissions": ["core:telepathy:allow-read"]})",
       "no module 'core:telepathy'"},
      {R"({"identifier": "c", "windows": ["main"], "permissions": ["allow-close"]})",
       "unknown permission 'allow-close'"},
      {R"({"identifier": "c", "windows": ["main"], "permissions": ["core:window:other-set"]})",
       "unknown permission 'core:window:other-set'"},
      {R"({"identifier": "c", "windows": ["main"], "permissions": [{"identifier": "core:window:allow-close"}]})",
       "scoped permission entries are not supported"},
      {R"({"identifier": "c", "permissions": ["core:window:allow-close"]})", "names no window and no web view"},
      {R"({"identifier": "c", "local": false, "windows": ["main"], "permissions": ["core:window:allow-close"]})",
       "covers no caller"},
      {R"({"identifier": "c", "window": ["main"], "permissions": ["core:window:allow-close"]})",
       "unknown fields ['window']"},
      {R"({"windows": ["main"], "permissions": ["core:window:allow-close"]})", "has no \"identifier\""},
      {R"([{"identifier": "c", "windows": ["m"], "permissions": ["core:app:allow-name"]},
          {"identifier": "c", "windows": ["m"], "permissions": ["core:app:allow-name"]}])",
       "capability 'c' is declared twice"},
      {R"({"identifier": "c", "windows": ["main"], "remote": {"urls": []}, "permissions": ["core:app:allow-name"]})",
       "\"remote.urls\" must not be empty"},
      {R"({"identifier": "c", "windows": ["main"], "permissions": []})", "must be a non-empty list"},
      {R"({"identifier": "c", "windows": ["main"], )", "is not valid JSON"},
      {R"(42)", "expected a capability object or a list of them"},
  };
  for (const Case& c : cases) {
    RunResult r;
    // The returned JSON is ignored; for a failed run it is null.
    resolve(write("bad.json", c.text), &r);
    EXPECT_EQ(r.status, 1) << c.text;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.text << "\n  stderr: " << r.err;
  }
  RunResult r;
  // This path is never written, which tests a missing file as opposed to an unreadable text.
  resolve((dir_ / "missing.json").string(), &r);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot read"), std::string::npos) << r.err;
}

// The generator refuses catalogue data that breaks the naming rule, the
// stored orders or the totals. Each case edits the real data file once.
TEST_F(CatalogueToolTest, GeneratorRejectsBrokenCatalogues) {
  // The edits are made on a copy of the text in memory, and the broken version goes to the
  // temporary directory; the file in the source tree is not touched.
  const std::string original = read(source("data/catalogue.json"));
  struct Case {
    // The text to look for, its replacement, and a part of the message the generator must print.
    std::string from, to, message;
  };
  // The search texts include indentation and line breaks exactly as they stand in the data file,
  // so reformatting that file means adapting them. The last case removes deny-close from
  // core:resources and also the comma before it, to keep the JSON valid.
  const std::vector<Case> cases = {
      {R"({"identifier": "allow-set-title")", R"({"identifier": "allow-set-titel")",
       "'allow-set-titel' does not follow the naming rule"},
      {R"({"identifier": "deny-set-title", "allowCommands": [], "denyCommands": ["set_title"]})",
       R"({"identifier": "deny-set-title", "allowCommands": ["set_title"], "denyCommands": []})",
       "must have allowCommands [] and denyCommands ['set_title']"},
      {R"(        "set_title",)", R"(        "set_Title",)", "is not lower snake case"},
      {R"(        "unminimize")", R"(        "aaa")", "sorts before it"},
      {R"("core:tray:default")", R"("core:wings:default")", "unknown module 'core:wings'"},
      {R"("allow-emit-to")", R"("allow-emit-too")", "names an unknown permission"},
      {"\"denyCommands\": []},\n        {\"identifier\": \"deny-close\", \"allowCommands\": [], "
       "\"denyCommands\": [\"close\"]}\n",
       "\"denyCommands\": []}\n", "module 'core:resources': missing permissions ['deny-close']"},
  };
  // Generating from the untouched data succeeds.
  const std::string gen = source("tools/gen_catalogue.py");
  // Shows that the untouched data passes, so a failure further down is due to the edit and not to
  // the script or its environment.
  RunResult ok = run("'" + gen + "' --check '" + source("data/catalogue.json") + "'");
  EXPECT_EQ(ok.status, 0) << ok.err;

  for (const Case& c : cases) {
    // Only the first occurrence is replaced, which leaves the rest of the catalogue consistent and
    // the mistake a single one.
    const size_t at = original.find(c.from);
    // Without this check, a text that no longer occurs in the data would give replace() an invalid
    // position, and it would throw.
    ASSERT_NE(at, std::string::npos) << c.from;
    std::string broken = original;
    broken.replace(at, c.from.size(), c.to);
    RunResult r = run("'" + gen + "' --check '" + write("catalogue.json", broken) + "'");
    EXPECT_EQ(r.status, 1) << c.from;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.from << "\n  stderr: " << r.err;
  }

  // Dropping a whole permission pair changes the totals.
  json data = json::parse(original);
  // Commands, permissions and default members are emptied together, so the module stays consistent
  // in itself and only the totals can object: 328 permissions and 164 commands in place of 330 and
  // 165. The module and its default set still exist, so both counts of 10 hold.
  for (auto& m : data["modules"]) {
    if (m["key"] == "core:resources") {
      m["commands"] = json::array();
      m["permissions"] = json::array();
      m["defaultSet"]["members"] = json::array();
    }
  }
  // dump() writes the JSON in a different layout, which is fine here because the generator parses
  // the data and no text search follows.
  RunResult r = run("'" + gen + "' --check '" + write("catalogue.json", data.dump()) + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("expected (10, 330, 165, 10)"), std::string::npos) << r.err;
}

// ---------------------------------------------------------------- generated grants

}  // namespace
}  // namespace ph::bridge

#ifdef PH_E2E_GRANTS_COMPILED
namespace ph::generated {
// The declaration has to stand in ph::generated, which is why the test namespaces are closed above
// and opened again below.
const ph::bridge::ResolvedGrants& e2eGrantsForTest();
}

namespace ph::bridge {
namespace {

// Pins the tables that the end-to-end capabilities compile to. A change to those capabilities has
// to be reflected here.
TEST(GeneratedGrants, E2eCapabilitiesCompileToTheExpectedTables) {
  const ResolvedGrants& g = ph::generated::e2eGrantsForTest();
  EXPECT_FALSE(g.hasApplicationManifest);
  EXPECT_TRUE(g.commandScopes.empty());
  EXPECT_TRUE(g.globalScopes.empty());
  for (const char* key : {"plugin:event|listen", "plugin:event|unlisten", "plugin:event|emit", "plugin:event|emit_to",
                          "plugin:window|destroy", "plugin:app|version", "plugin:app|exit", "plugin:window|set_title",
                          "plugin:window|title", "plugin:webview|set_webview_zoom", "plugin:app|bundle_type"}) {
    // Fatal, because at() on the next line throws for an absent key.
    ASSERT_TRUE(g.allowed.count(key)) << key;
    const auto& grants = g.allowed.at(key);
    ASSERT_EQ(grants.size(), 2u) << key;
    // Whole grants are compared, including the empty web view list and the absent scope. The local
    // grant comes first and the remote one second, the same order the resolver uses.
    EXPECT_EQ(grants[0], (CommandGrant{GrantContext::local(), {"main"}, {}, std::nullopt})) << key;
    EXPECT_EQ(grants[1], (CommandGrant{GrantContext::remote("https://127.0.0.1:*/*"), {"main"}, {}, std::nullopt}))
        << key;
  }
  // A denial that beats the grant of the same command.
  ASSERT_TRUE(g.denied.count("plugin:window|set_title"));
  // set_title is also in the allowed list above, so it is present in both tables, and it is the
  // only denied command.
  EXPECT_EQ(g.denied.size(), 1u);
  // Granted only to an origin the tests never use.
  ASSERT_TRUE(g.allowed.count("plugin:window|is_fullscreen"));
  ASSERT_EQ(g.allowed.at("plugin:window|is_fullscreen").size(), 1u);
  EXPECT_EQ(g.allowed.at("plugin:window|is_fullscreen")[0].context, GrantContext::remote("https://other.example/*"));
  // These two keys must stay out of the table, so that calls to them find no grant.
  EXPECT_FALSE(g.allowed.count("plugin:window|close"));
  EXPECT_FALSE(g.allowed.count("plugin:__VANTLE_CHANNEL__|fetch"));
}

// Runs the resolver on the end-to-end capability file and compares its JSON with the compiled
// tables entry by entry, so compiled grants that are out of date with that file show up as a
// difference.
TEST_F(CatalogueToolTest, GeneratedUnitMatchesTheResolverTables) {
  const json t = resolve(PH_E2E_CAPABILITIES);
  const ResolvedGrants& g = ph::generated::e2eGrantsForTest();
  // A fatal check inside the lambda leaves only the lambda, so the denied table is still compared
  // after a mismatch in the allowed one. Such checks need a function that returns void.
  auto same = [](const json& table, const CommandGrantTable& compiled) {
    // Equal sizes, together with each compiled key being found in the JSON, mean that the two key
    // sets are the same.
    ASSERT_EQ(table.size(), compiled.size());
    for (const auto& [key, grants] : compiled) {
      ASSERT_TRUE(table.contains(key)) << key;
      const json& js = table[key];
      ASSERT_EQ(js.size(), grants.size()) << key;
      // Grants are compared by position, so a different order counts as a mismatch too.
      for (size_t i = 0; i < grants.size(); ++i) {
        EXPECT_EQ(js[i]["context"]["kind"] == "remote", grants[i].context.isRemote()) << key;
        // A local context has no "urlPattern" in the JSON; the default "" then stands against the
        // empty pattern of the compiled grant.
        EXPECT_EQ(js[i]["context"].value("urlPattern", ""), grants[i].context.urlPattern) << key;
        EXPECT_EQ(js[i]["windows"].get<std::vector<std::string>>(), grants[i].windows) << key;
        EXPECT_EQ(js[i]["webviews"].get<std::vector<std::string>>(), grants[i].webviews) << key;
        EXPECT_FALSE(grants[i].scopeId.has_value());
      }
    }
  };
  same(t["allowed"], g.allowed);
  same(t["denied"], g.denied);
}

}  // namespace
}  // namespace ph::bridge
#endif
