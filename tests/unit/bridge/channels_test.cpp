/*
 * Checks how channel ids are parsed, how a message travels from native code to the page, and how
 * the page collects one too large to inline. A send either writes the payload straight into a
 * script or parks it in the ChannelDataStore and emits a script that fetches it by id. One fixture
 * captures those scripts and shares its store with the channel; the other puts a store behind a
 * Dispatcher, where a successful fetch removes the entry.
 */
#include "bridge/channels.h"

#include <gtest/gtest.h>

#include "bridge/authority/dispatch.h"
#include "bridge_test_util.h"

namespace ph::bridge {
namespace {

// The id is an unsigned 32-bit decimal after an exact, case-sensitive prefix: 4294967295 is the
// largest accepted, and 4294967296 is refused rather than wrapped to 0. A leading plus passes; a
// minus or a space does not.
TEST(ChannelArgument, Parsing) {
  EXPECT_EQ(parseChannelArgument("__CHANNEL__:12").value(), 12u);
  EXPECT_EQ(parseChannelArgument("__CHANNEL__:+12").value(), 12u);
  EXPECT_EQ(parseChannelArgument("__CHANNEL__:4294967295").value(), 4294967295u);
  EXPECT_EQ(parseChannelValue(Json("__CHANNEL__:3")).value(), 3u);
  const char* bad[] = {"CHANNEL:12",
                       "__CHANNEL__12",
                       "__CHANNEL__:",
                       "__CHANNEL__:-1",
                       "__CHANNEL__:4294967296",
                       "__CHANNEL__: 1",
                       "__channel__:1",
                       "12"};
  for (const char* b : bad) {
    auto r = parseChannelArgument(b);
    ASSERT_FALSE(r.ok()) << b;
    EXPECT_EQ(r.error().message,
              std::string("invalid channel value `") + b + "`, expected a string in the `__CHANNEL__:ID` format");
  }
  EXPECT_EQ(parseChannelValue(Json(12)).error().message,
            "invalid channel value `12`, expected a string in the `__CHANNEL__:ID` format");
}

// Ids count up from 0 separately for each label, so an id means something only together with its
// label: taking 1 from other finds nothing although main holds that id.
TEST(ChannelDataStore, IdsPerLabelAndOneFetch) {
  ChannelDataStore store;
  EXPECT_EQ(store.insert("main", ChannelBody::json("1")), 0u);
  EXPECT_EQ(store.insert("main", ChannelBody::json("2")), 1u);
  EXPECT_EQ(store.insert("other", ChannelBody::json("3")), 0u);
  EXPECT_FALSE(store.take("other", 1));
  auto got = store.take("main", 1);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->data, "2");
  EXPECT_FALSE(store.take("main", 1));
  EXPECT_FALSE(store.take("nobody", 0));
  EXPECT_EQ(store.size("main"), 1u);
}

struct Evaluated {
  std::vector<std::string> scripts;
};

// Members initialise in declaration order, so store and out must stay above channel, whose
// initialiser uses both.
class ChannelTest : public ::testing::Test {
 protected:
  std::shared_ptr<ChannelDataStore> store = std::make_shared<ChannelDataStore>();
  std::shared_ptr<Evaluated> out = std::make_shared<Evaluated>();
  Channel channel{12, "main", [o = out](std::string s) { o->scripts.push_back(std::move(s)); }, store};
};

// Bytes stay inline up to 1023 and are stored from 1024; JSON stays inline up to 8191 characters
// and is stored from 8192. The message index counts each send and the close, here 0 to 4, whereas
// the store id advances only for stored payloads.
TEST_F(ChannelTest, DeliveryBySize) {
  ASSERT_TRUE(channel.send(ChannelBody::bytes(std::string(1023, '\1'))).ok());
  ASSERT_EQ(out->scripts.size(), 1u);
  EXPECT_EQ(out->scripts[0].rfind("window.__VANTLE_INTERNALS__.runCallback(12, { message: new Uint8Array([1,1,", 0),
            0u);
  EXPECT_NE(out->scripts[0].find("]).buffer, index: 0 })"), std::string::npos);
  EXPECT_EQ(store->size("main"), 0u);

  ASSERT_TRUE(channel.send(ChannelBody::bytes(std::string(1024, '\1'))).ok());
  EXPECT_EQ(store->size("main"), 1u);
  EXPECT_EQ(out->scripts[1],
            "window.__VANTLE_INTERNALS__.invoke('plugin:__VANTLE_CHANNEL__|fetch', null, { headers: { "
            "'Vantle-Channel-Id': '0' } }).then((response) => window.__VANTLE_INTERNALS__.runCallback(12, { "
            "message: response, index: 1 })).catch(console.error)");

  // The two quotes count towards the limit: 8189 letters plus 2 make 8191.
  std::string json8191 = "\"" + std::string(8189, 'j') + "\"";
  ASSERT_TRUE(channel.send(ChannelBody::json(json8191)).ok());
  EXPECT_EQ(out->scripts[2], "window.__VANTLE_INTERNALS__.runCallback(12, { message: " + json8191 + ", index: 2 })");
  EXPECT_EQ(store->size("main"), 1u);

  std::string json8192 = "\"" + std::string(8190, 'j') + "\"";
  ASSERT_TRUE(channel.send(ChannelBody::json(json8192)).ok());
  EXPECT_EQ(store->size("main"), 2u);
  EXPECT_NE(out->scripts[3].find("'Vantle-Channel-Id': '1'"), std::string::npos);
  EXPECT_NE(out->scripts[3].find("index: 3 })"), std::string::npos);

  channel.close();
  EXPECT_EQ(out->scripts[4], "window.__VANTLE_INTERNALS__.runCallback(12, { end: true, index: 4 })");

  auto stored = store->take("main", 0);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->kind, ChannelBody::Kind::Bytes);
  EXPECT_EQ(stored->data.size(), 1024u);
  auto storedJson = store->take("main", 1);
  ASSERT_TRUE(storedJson);
  EXPECT_EQ(storedJson->data, json8192);
}

// Inline JSON is pasted into the script as it stands, so send has to reject text that does not
// parse before it evaluates or stores anything. This input would otherwise close the call and add
// a statement of its own.
TEST_F(ChannelTest, InvalidJsonIsNotWrittenIntoScript) {
  auto r = channel.send(ChannelBody::json("1}); alert(1); ({"));
  EXPECT_FALSE(r.ok());
  EXPECT_TRUE(out->scripts.empty());
  EXPECT_EQ(store->size("main"), 0u);
}

// The fetch command through dispatch: exempt from the gate, per web view.
class ChannelFetchTest : public ::testing::Test {
 protected:
  // The catalogue and the grants are both empty, so a fetch that gets an answer has passed without
  // a grant. Sharing the store with the module lets a test insert entries directly.
  void SetUp() override {
    auto a = CallAuthority::create(PermissionCatalogue{}, ResolvedGrants{});
    ASSERT_TRUE(a.ok());
    registry->registerModule(channelModule(store));
    dispatcher = std::make_unique<Dispatcher>(InvokeKey(testing::kTestKey),
                                              std::shared_ptr<const CallAuthority>(std::move(a).value()), registry,
                                              [](std::string_view) {});
  }

  std::optional<BridgeResponse> fetch(std::optional<std::string> id, std::string webview = "main") {
    BridgeRequest r;
    r.cmd = std::string(kChannelFetchCommand);
    r.url = web::parseUrl("https://hall.example").value();
    r.invokeKey = testing::kTestKey;
    if (id) r.headers.push_back({"vantle-channel-id", *id});
    // The sink writes to this local by reference, so the reply has to arrive before dispatch
    // returns. An empty result means that no reply came.
    std::optional<BridgeResponse> got;
    dispatcher->dispatch(
        {webview, "main", {}}, std::move(r),
        ReplySink([&](BridgeResponse resp) { got = std::move(resp); }, testing::immediateMainThread()));
    return got;
  }
  static std::string error(const std::optional<BridgeResponse>& r) {
    return r && !r->isOk() ? r->errorValue().get<std::string>() : "(no error)";
  }

  std::shared_ptr<ChannelDataStore> store = std::make_shared<ChannelDataStore>();
  std::shared_ptr<ModuleRegistry> registry = std::make_shared<ModuleRegistry>();
  std::unique_ptr<Dispatcher> dispatcher;
};

TEST_F(ChannelFetchTest, Answers) {
  // A header that does not parse as an unsigned 32-bit number is reported like an absent one; a
  // well-formed id gets as far as the store lookup.
  EXPECT_EQ(error(fetch(std::nullopt)), "missing channel id header");
  EXPECT_EQ(error(fetch("x")), "missing channel id header");
  EXPECT_EQ(error(fetch("-1")), "missing channel id header");
  EXPECT_EQ(error(fetch("4294967296")), "missing channel id header");
  EXPECT_EQ(error(fetch("0")), "data not found");

  uint32_t bytesId = store->insert("main", ChannelBody::bytes(std::string(2000, 'b')));
  uint32_t jsonId = store->insert("main", ChannelBody::json("[1,2]"));
  EXPECT_EQ(error(fetch(std::to_string(bytesId), "other")), "data not found");  // another web view's entry
  auto bytes = fetch("+" + std::to_string(bytesId));
  ASSERT_TRUE(bytes && bytes->isOk());
  EXPECT_EQ(bytes->kind(), BridgeResponse::Kind::OkBytes);
  EXPECT_EQ(bytes->data().size(), 2000u);
  EXPECT_EQ(error(fetch(std::to_string(bytesId))), "data not found");  // fetched once
  auto json = fetch(std::to_string(jsonId));
  ASSERT_TRUE(json && json->isOk());
  EXPECT_EQ(json->kind(), BridgeResponse::Kind::OkJson);
  EXPECT_EQ(json->data(), "[1,2]");
}

}  // namespace
}  // namespace ph::bridge
