/*
 * Checks the path of a page request through the Dispatcher: the invoke key first, then the
 * authority's decision on origin, window and whole command text, then the lookup of the command,
 * and last the handler's reply. A wrong key ends the request without a reply, while later refusals
 * send an error. The fixture's build assembles the objects, and run dispatches a request and
 * records what the reply sink receives. Handlers must be registered after build, since it replaces
 * the registry.
 */
#include "bridge/authority/dispatch.h"

#include <gtest/gtest.h>

#include <thread>

#include "bridge/channels.h"
#include "bridge_test_util.h"

namespace ph::bridge {
namespace {

// Only the exact lower-case prefix marks a module command; other text is an application command in
// full, bars included. After the prefix, the first bar separates module from command and a second
// one ends the command, so plugin:a|b|c|d gives a and b. Missing parts come out empty rather than
// as a failure.
TEST(CommandName, Parsing) {
  struct Case {
    const char* cmd;
    bool module;
    const char* moduleName;
    const char* command;
  };
  const Case cases[] = {
      {"plugin:window|close", true, "window", "close"},
      {"plugin:", true, "", ""},
      {"plugin:window", true, "window", ""},
      {"plugin:window|", true, "window", ""},
      {"plugin:|close", true, "", "close"},
      {"plugin:window|close|extra", true, "window", "close"},
      {"plugin:a|b|c|d", true, "a", "b"},
      {"plugin:__VANTLE_CHANNEL__|fetch", true, "__VANTLE_CHANNEL__", "fetch"},
      {"my_command", false, "", "my_command"},
      {"", false, "", ""},
      {"Plugin:window|close", false, "", "Plugin:window|close"},
      {"plugin", false, "", "plugin"},
      {"xplugin:a|b", false, "", "xplugin:a|b"},
  };
  for (const auto& c : cases) {
    auto p = parseCommandName(c.cmd);
    EXPECT_EQ(p.isModule, c.module) << c.cmd;
    EXPECT_EQ(p.module, c.moduleName) << c.cmd;
    EXPECT_EQ(p.command, c.command) << c.cmd;
  }
}

// The received key is printed as an escaped JSON string, so that a newline or terminal escape in
// it does not split the log line or alter the display.
TEST(WrongKeyLine, NamesTheMemberAndEscapesTheReceivedKey) {
  std::string line = wrongInvokeKeyLine("bad\nkey\x1b[31m");
  EXPECT_NE(line.find("__VANTLE_INVOKE_KEY__"), std::string::npos);
  EXPECT_NE(line.find(R"("bad\nkey\u001b[31m")"), std::string::npos) << line;
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_EQ(line.find('\x1b'), std::string::npos);
  // C1, the line separator and a right-to-left override, as a page sends them.
  std::string c1 = wrongInvokeKeyLine(
      "a\xc2\x9b"
      "31m\xe2\x80\xa8"
      "b\xe2\x80\xae"
      "c\\u202e");
  // The literals above are split because a hex escape takes in all hex digits that follow it, and
  // 3, b and c are such digits. A backslash in the key is itself doubled, which keeps typed escape
  // text distinguishable from an escaped character.
  EXPECT_NE(c1.find(R"("a\u009b31m\u2028b\u202ec\\u202e")"), std::string::npos) << c1;
  std::string longLine = wrongInvokeKeyLine(std::string(100000, 'k'));
  EXPECT_LT(longLine.size(), 400u);
  EXPECT_NE(longLine.find("of 100000 bytes"), std::string::npos);
}

// The count tells no reply from one and would expose a second, which response alone would hide by
// being overwritten.
struct Reply {
  std::optional<BridgeResponse> response;
  int count = 0;
};

class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override { build({}); }

  // Starts from fresh objects, so handlers registered earlier are gone after a call. The ASSERT
  // leaves only this function, not the calling test.
  void build(ResolvedGrants grants) {
    auto a = CallAuthority::create(PermissionCatalogue{}, grants);
    ASSERT_TRUE(a.ok());
    authority = std::shared_ptr<const CallAuthority>(std::move(a).value());
    registry = std::make_shared<ModuleRegistry>();
    store = std::make_shared<ChannelDataStore>();
    registry->registerModule(channelModule(store));
    errorLines.clear();
    dispatcher = std::make_unique<Dispatcher>(InvokeKey(testing::kTestKey), authority, registry,
                                              [this](std::string_view l) { errorLines.emplace_back(l); });
  }

  BridgeRequest request(std::string cmd, std::string origin = "https://hall.example",
                        std::string key = testing::kTestKey) {
    BridgeRequest r;
    r.cmd = std::move(cmd);
    r.callback = 1;
    r.error = 2;
    r.url = web::parseUrl(origin).value();
    r.invokeKey = std::move(key);
    return r;
  }

  // Dispatches and returns what the sink received (synchronously).
  std::shared_ptr<Reply> run(BridgeRequest r, std::string window = "main", std::string webview = "main") {
    // Shared with the sink's callback so that a handler answering after run has returned still
    // writes to a live object.
    auto reply = std::make_shared<Reply>();
    ReplySink sink(
        [reply](BridgeResponse resp) {
          reply->count++;
          reply->response = std::move(resp);
        },
        testing::immediateMainThread());
    dispatcher->dispatch({std::move(webview), std::move(window), {}}, std::move(r), std::move(sink));
    return reply;
  }

  static std::string errorText(const Reply& r) {
    EXPECT_TRUE(r.response && !r.response->isOk());
    return r.response && r.response->errorValue().is_string() ? r.response->errorValue().get<std::string>() : "";
  }

  std::shared_ptr<const CallAuthority> authority;
  std::shared_ptr<ModuleRegistry> registry;
  std::shared_ptr<ChannelDataStore> store;
  std::unique_ptr<Dispatcher> dispatcher;
  std::vector<std::string> errorLines;
};

// A module command needs a grant even from the local origin, and the refusal comes before the
// module lookup: plugin:nosuch|thing is not allowed rather than not found. An application command
// passes the gate from the local origin but not from a remote one. The fetch exemption matches the
// whole command text, so a trailing |x loses it although the parsed module and command are the
// same.
TEST_F(DispatchTest, OutcomesWithEmptyTables) {
  struct Case {
    const char* cmd;
    const char* origin;
    const char* message;
  };
  const Case cases[] = {
      {"plugin:window|close", "https://hall.example", "Command plugin:window|close not allowed by ACL"},
      {"plugin:window|close", "vantle://localhost", "Command plugin:window|close not allowed by ACL"},
      {"plugin:event|listen", "vantle://localhost", "Command plugin:event|listen not allowed by ACL"},
      {"plugin:nosuch|thing", "https://hall.example", "Command plugin:nosuch|thing not allowed by ACL"},
      {"plugin:", "vantle://localhost", "Command plugin: not allowed by ACL"},
      {"plugin:__VANTLE_CHANNEL__|other", "https://hall.example",
       "Command plugin:__VANTLE_CHANNEL__|other not allowed by ACL"},
      {"plugin:__VANTLE_CHANNEL__|fetch|x", "https://hall.example",
       "Command plugin:__VANTLE_CHANNEL__|fetch|x not allowed by ACL"},
      {"plugin:__VANTLE_CHANNEL__", "https://hall.example", "Command plugin:__VANTLE_CHANNEL__ not allowed by ACL"},
      {"my_command", "https://hall.example", "Command my_command not allowed by ACL"},
      {"my_command", "vantle://localhost", "Command my_command not found"},
      {"", "vantle://localhost", "Command  not found"},
      {"plugin:__VANTLE_CHANNEL__|fetch", "https://hall.example", "missing channel id header"},
      {"plugin:__VANTLE_CHANNEL__|fetch", "vantle://localhost", "missing channel id header"},
  };
  for (const auto& c : cases) {
    auto reply = run(request(c.cmd, c.origin));
    EXPECT_EQ(reply->count, 1) << c.cmd;
    EXPECT_EQ(errorText(*reply), c.message) << c.cmd << " from " << c.origin;
  }
  EXPECT_TRUE(errorLines.empty());
}

// A received key that resembles the real one is withheld from the log and its length printed
// instead. The table shows two kinds of likeness: four characters of the key in a row, and many
// characters matching in place.
TEST_F(DispatchTest, WrongKeyGetsNoReplyAndOneLine) {
  const std::string key = testing::kTestKey;  // "0123456789abcdefghij"
  std::string everyOther = key;
  // Gives #1#3#5#7#9#b#d#f#h#j: 10 of 20 characters match in place, yet no two neighbours do, so a
  // check for runs alone would let it be printed.
  for (size_t i = 0; i < everyOther.size(); i += 2) everyOther[i] = '#';
  struct Case {
    std::string received;
    bool shown;  // printed as received, or withheld as too close to the key
  };
  const Case cases[] = {
      {"", true},
      {"wrong", true},
      {"undefined", true},
      {"ABCDEFGHIJKLMNOPQRST", true},
      {key.substr(0, 19) + "J", false},  // last character changed
      {"#" + key.substr(1), false},      // first character changed
      {key + " ", false},                // the key and more
      {"x" + key, false},                // shifted by one
      {key.substr(0, 10), false},        // truncated
      {key.substr(8, 4), false},         // four characters of it in a row
      {everyOther, false},               // half of it in place
      {"0123", false},
      {"012", true},  // three are not enough
  };
  for (const auto& c : cases) {
    build({});  // a dispatcher of its own: the lines are rate-limited
    auto reply = run(request("plugin:window|close", "https://hall.example", c.received));
    EXPECT_EQ(reply->count, 0) << c.received;
    ASSERT_EQ(errorLines.size(), 1u);
    const std::string& line = errorLines[0];
    EXPECT_NE(line.find("__VANTLE_INVOKE_KEY__"), std::string::npos);
    if (c.shown) {
      EXPECT_NE(line.find(dumpJson(Json(c.received))), std::string::npos) << line;
    } else {
      EXPECT_NE(line.find(std::to_string(c.received.size()) + " bytes withheld"), std::string::npos) << line;
      // No run of four characters of the key reaches the log.
      for (size_t i = 0; i + 4 <= key.size(); ++i) {
        EXPECT_EQ(line.find(key.substr(i, 4)), std::string::npos) << line;
      }
    }
    EXPECT_EQ(line.find('\n'), std::string::npos);
  }
  // Even the exempt fetch command gets nothing with a wrong key.
  auto reply = run(request("plugin:__VANTLE_CHANNEL__|fetch", "vantle://localhost", "nope"));
  EXPECT_EQ(reply->count, 0);
}

TEST_F(DispatchTest, DefaultErrorLineGoesToStandardError) {
  // Without a fourth argument the dispatcher writes its lines to standard error itself.
  Dispatcher d(InvokeKey(testing::kTestKey), authority, registry);
  ::testing::internal::CaptureStderr();
  int replies = 0;
  d.dispatch({"main", "main", {}}, request("x", "https://h", "bad-key"),
             ReplySink([&](BridgeResponse) { ++replies; }, testing::immediateMainThread()));
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(replies, 0);
  EXPECT_NE(err.find("__VANTLE_INVOKE_KEY__"), std::string::npos);
  EXPECT_NE(err.find("bad-key"), std::string::npos);
  EXPECT_EQ(err.find(testing::kTestKey), std::string::npos);
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
}

TEST_F(DispatchTest, GrantedCommandsReachTheirHandlers) {
  ResolvedGrants g;
  for (const char* cmd : {"plugin:event|listen", "plugin:event|nothing", "plugin:ghost|x", "plugin:event|later",
                          "plugin:event|throws", "plugin:event|drops", "plugin:event|listen|suffix"}) {
    // Grants are keyed by the whole command text, so the suffixed form has an entry of its own.
    // Each covers one remote host in the window main and carries scope id 9, which the handler
    // receives.
    g.allowed[cmd] = {CommandGrant{GrantContext::remote("https://hall.example/*"), {"main"}, {}, 9}};
  }
  build(g);
  std::optional<CommandInvocation> seen;
  std::vector<ReplySink> kept;
  Module events("event");
  events.command("listen", [&](CommandInvocation&& call) {
    call.reply(BridgeResponse::okJson("7"));
    seen = std::move(call);
  });
  // Keeping a copy of the sink holds the request open after the handler returns; the drops handler
  // keeps none and is answered with an error.
  events.command("later", [&](CommandInvocation&& call) { kept.push_back(call.reply); });
  events.command("throws", [](CommandInvocation&&) { throw std::runtime_error("boom"); });
  events.command("drops", [](CommandInvocation&&) {});
  registry->registerModule(std::move(events));
  registry->registerModule(Module("event"));  // a second module of that name is never offered calls

  auto ok = run(request("plugin:event|listen"), "main", "view");
  ASSERT_EQ(ok->count, 1);
  EXPECT_EQ(ok->response->data(), "7");
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->command, "listen");
  EXPECT_EQ(seen->request.cmd, "plugin:event|listen");
  EXPECT_EQ(seen->windowLabel, "main");
  EXPECT_EQ(seen->webviewLabel, "view");
  EXPECT_TRUE(seen->origin.isRemote());
  ASSERT_TRUE(seen->grants);
  EXPECT_EQ(seen->grants->at(0).scopeId, 9u);
  // A second reply through the same call is ignored.
  EXPECT_FALSE(seen->reply.reply(BridgeResponse::okJson("8")));
  EXPECT_EQ(ok->count, 1);

  // The text after a second bar is ignored by the parser but not by the key.
  auto suffix = run(request("plugin:event|listen|suffix"));
  EXPECT_EQ(suffix->response->data(), "7");

  // Both commands are granted, so they get as far as the lookup: an unknown command is named
  // without its module, an unknown module by its name alone.
  EXPECT_EQ(errorText(*run(request("plugin:event|nothing"))), "Command nothing not found");
  EXPECT_EQ(errorText(*run(request("plugin:ghost|x"))), "plugin ghost not found");
  EXPECT_EQ(errorText(*run(request("plugin:event|listen"), "other")),
            "Command plugin:event|listen not allowed by ACL");  // window not covered
  EXPECT_EQ(errorText(*run(request("plugin:event|listen", "https://evil.example"))),
            "Command plugin:event|listen not allowed by ACL");

  // Later: no reply until the handler answers, from another thread.
  auto later = run(request("plugin:event|later"));
  EXPECT_EQ(later->count, 0);
  ASSERT_EQ(kept.size(), 1u);
  // The join orders the reply's write to count before the read below, as the counter has no lock.
  std::thread([sink = kept[0]] { sink.reply(BridgeResponse::okJson("true")); }).join();
  EXPECT_EQ(later->count, 1);
  kept.clear();

  // The exception does not leave dispatch; its text becomes the error reply.
  EXPECT_EQ(errorText(*run(request("plugin:event|throws"))), "Command plugin:event|throws failed: boom");
  EXPECT_EQ(errorText(*run(request("plugin:event|drops"))), "Command plugin:event|drops returned without a reply");
}

TEST_F(DispatchTest, ApplicationCommands) {
  // Needs no grant from the local origin as long as the grants report no application manifest;
  // from a remote origin it is refused although registered.
  registry->registerApplicationCommand(
      "greet", [](CommandInvocation&& call) { call.reply(BridgeResponse::okJson("\"hi " + call.command + "\"")); });
  auto local = run(request("greet", "vantle://localhost"));
  EXPECT_EQ(local->response->data(), "\"hi greet\"");
  EXPECT_EQ(errorText(*run(request("greet", "https://hall.example"))), "Command greet not allowed by ACL");

  ResolvedGrants withManifest;
  withManifest.hasApplicationManifest = true;
  // The new registry has no greet, yet the answer is not allowed rather than not found: with an
  // application manifest, an ungranted command is refused even from the local origin, before the
  // lookup.
  build(withManifest);
  EXPECT_EQ(errorText(*run(request("greet", "vantle://localhost"))), "Command greet not allowed by ACL");
}

}  // namespace
}  // namespace ph::bridge
