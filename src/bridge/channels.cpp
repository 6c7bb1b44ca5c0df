/*
 * Sends a stream of messages from native code to a callback in a page. Channel::send numbers each
 * message and either writes it straight into a script or, when it is too big for that, parks it in
 * the ChannelDataStore and sends a script that fetches it. That fetch comes back as an ordinary
 * call to the module built by channelModule, which takes the body out of the store and replies
 * with it. Both sides must therefore share one store, and the web view label ties an entry to the
 * page it is meant for.
 */
#include "bridge/channels.h"

#include "bridge/transport/json_reader.h"
#include "bridge/transport/message_transport.h"
#include "bridge/transport/scheme_transport.h"

namespace ph::bridge {

uint32_t ChannelDataStore::insert(const std::string& label, ChannelBody body) {
  std::lock_guard lock(mutex_);
  Table& t = tables_[label];
  // Ids still in use are skipped: with nextId 7 and entries 7 and 8 not yet fetched, the new id is
  // 9 and nextId becomes 10. After 4294967295 the count goes on from 0.
  uint32_t id = t.nextId;
  while (t.entries.count(id)) ++id;  // wraps at 2^32
  t.nextId = id + 1;
  t.entries.emplace(id, std::move(body));
  return id;
}

// Removes the entry as it hands it over, so each body can be fetched once and a second take of the
// same id finds nothing.
std::optional<ChannelBody> ChannelDataStore::take(std::string_view label, uint32_t id) {
  std::lock_guard lock(mutex_);
  auto t = tables_.find(label);
  if (t == tables_.end()) return std::nullopt;
  auto e = t->second.entries.find(id);
  if (e == t->second.entries.end()) return std::nullopt;
  ChannelBody body = std::move(e->second);
  t->second.entries.erase(e);
  return body;
}

size_t ChannelDataStore::size(std::string_view label) const {
  std::lock_guard lock(mutex_);
  auto t = tables_.find(label);
  return t == tables_.end() ? 0 : t->second.entries.size();
}

Result<CallbackId> parseChannelArgument(std::string_view value) {
  auto invalid = [&] {
    return fail("invalid channel value `" + std::string(value) + "`, expected a string in the `" +
                std::string(kChannelPrefix) + "ID` format");
  };
  // A value shorter than the prefix is no special case: substr from 0 just returns what there is,
  // and the comparison fails.
  if (value.substr(0, kChannelPrefix.size()) != kChannelPrefix) return invalid();
  auto id = parseCallbackId(value.substr(kChannelPrefix.size()));
  if (!id) return invalid();
  return *id;
}

Result<CallbackId> parseChannelValue(const Json& value) {
  if (!value.is_string()) {
    return fail("invalid channel value `" + dumpJson(value) + "`, expected a string in the `" +
                std::string(kChannelPrefix) + "ID` format");
  }
  return parseChannelArgument(std::string_view(value.get_ref<const std::string&>()));
}

std::string channelInlineBytesScript(CallbackId id, std::string_view bytes, uint32_t index) {
  return runCallbackScript(
      id, "{ message: new Uint8Array(" + byteArrayJson(bytes) + ").buffer, index: " + std::to_string(index) + " }");
}

// jsonText becomes script source without any escaping, so it must already be valid JSON; send
// checks that before calling.
std::string channelInlineJsonScript(CallbackId id, std::string_view jsonText, uint32_t index) {
  std::string value = "{ message: ";
  value += jsonText;
  value += ", index: " + std::to_string(index) + " }";
  return runCallbackScript(id, value);
}

std::string channelFetchScript(CallbackId id, uint32_t dataId, uint32_t index) {
  std::string s = "window.__VANTLE_INTERNALS__.invoke('";
  s += kChannelFetchCommand;
  s += "', null, { headers: { '";
  s += kChannelIdHeader;
  s += "': '" + std::to_string(dataId) + "' } }).then((response) => window.__VANTLE_INTERNALS__.runCallback(";
  s += std::to_string(id) + ", { message: response, index: " + std::to_string(index) + " })).catch(console.error)";
  return s;
}

std::string channelEndScript(CallbackId id, uint32_t index) {
  return runCallbackScript(id, "{ end: true, index: " + std::to_string(index) + " }");
}

Channel::Channel(CallbackId id, std::string webviewLabel, ScriptEvaluator evaluate,
                 std::shared_ptr<ChannelDataStore> store)
    : id_(id), webviewLabel_(std::move(webviewLabel)), evaluate_(std::move(evaluate)), store_(std::move(store)) {}

Result<void> Channel::send(ChannelBody body) {
  if (body.kind == ChannelBody::Kind::Json) {
    if (auto valid = checkJson(body.data); !valid) {
      return fail("channel message is not valid JSON: " + valid.error().message);
    }
  }
  // Drawn after the JSON check, so a refused message leaves no gap in the numbering. The atomic
  // increment gives concurrent senders distinct indexes, and the index tells the page the order
  // even if a fetched message arrives after a later inline one.
  uint32_t index = nextIndex_.fetch_add(1);
  std::string script;
  // The two limits differ at the edge: bytes of exactly kInlineBytesLimit go through the store,
  // while JSON of exactly kInlineJsonLimit is still sent inline.
  if (body.kind == ChannelBody::Kind::Bytes && body.data.size() < kInlineBytesLimit) {
    script = channelInlineBytesScript(id_, body.data, index);
  } else if (body.kind == ChannelBody::Kind::Json && body.data.size() <= kInlineJsonLimit) {
    script = channelInlineJsonScript(id_, body.data, index);
  } else {
    // The body is moved into the store under the same label that the fetch will look it up by, and
    // must not be read after this.
    uint32_t dataId = store_->insert(webviewLabel_, std::move(body));
    script = channelFetchScript(id_, dataId, index);
  }
  if (evaluate_) evaluate_(std::move(script));
  return {};
}

void Channel::close() {
  // The end marker uses the same counter as the messages: after messages 0, 1 and 2 it carries 3,
  // which shows the page how many must have arrived before the end.
  uint32_t index = nextIndex_.fetch_add(1);
  if (evaluate_) evaluate_(channelEndScript(id_, index));
}

Module channelModule(std::shared_ptr<ChannelDataStore> store) {
  Module m{std::string(kChannelModule)};
  m.command("fetch", [store = std::move(store)](CommandInvocation&& call) {
    const std::string* header = call.request.header(kChannelIdHeader);
    std::optional<CallbackId> id;
    // A header that is absent, not visible ASCII or not a valid id leaves id empty, and all three
    // get the same refusal.
    if (header && isVisibleAscii(*header)) id = parseCallbackId(*header);
    if (!id) {
      call.reply(BridgeResponse::refusal("missing channel id header"));
      return;
    }
    // The label comes from the call's own web view and not from the page's arguments, so a page
    // that guesses another web view's id gets "data not found".
    auto body = store->take(call.webviewLabel, *id);
    if (!body) {
      call.reply(BridgeResponse::refusal("data not found"));
      return;
    }
    call.reply(std::move(*body).toResponse());
  });
  return m;
}

}  // namespace ph::bridge
