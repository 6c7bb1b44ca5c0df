// Channels: streams of messages from native code to one page function.
// Small messages travel as evaluated script; large ones are parked in the
// channel data store and fetched by the page with
// "plugin:__VANTLE_CHANNEL__|fetch".
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "bridge/authority/dispatch.h"
#include "bridge/authority/module_registry.h"
#include "bridge/bridge_types.h"
#include "common/result.h"

namespace ph::bridge {

inline constexpr std::string_view kChannelPrefix = "__CHANNEL__:";
inline constexpr std::string_view kChannelIdHeader = "Vantle-Channel-Id";
// The field name under which the store is registered as state.
inline constexpr std::string_view kChannelStoreField = "cache";

inline constexpr size_t kInlineBytesLimit = 1024;  // bytes shorter than this go inline
inline constexpr size_t kInlineJsonLimit = 8191;   // JSON text up to this goes inline

// A pending ok body: JSON text or bytes.
struct ChannelBody {
  enum class Kind { Json, Bytes };
  Kind kind = Kind::Json;
  std::string data;

  static ChannelBody json(std::string text) { return {Kind::Json, std::move(text)}; }
  static ChannelBody bytes(std::string bytes) { return {Kind::Bytes, std::move(bytes)}; }
  BridgeResponse toResponse() && {
    return kind == Kind::Json ? BridgeResponse::okJson(std::move(data)) : BridgeResponse::okBytes(std::move(data));
  }
};

// Per web view label: data id -> pending body, and the next data id.
// One lock, held only while one entry is inserted or removed.
class ChannelDataStore {
 public:
  // Stores `body` under `label` with a fresh id (the label's next id; ids in
  // use are skipped; wraps at 2^32) and returns the id.
  uint32_t insert(const std::string& label, ChannelBody body);
  // Removes and returns the entry, if any.
  std::optional<ChannelBody> take(std::string_view label, uint32_t id);
  size_t size(std::string_view label) const;

 private:
  struct Table {
    uint32_t nextId = 0;
    std::map<uint32_t, ChannelBody> entries;
  };
  mutable std::mutex mutex_;
  std::map<std::string, Table, std::less<>> tables_;
};

// One channel. Messages may be sent from any thread; their scripts go out
// through the evaluator in order.
class Channel {
 public:
  Channel(CallbackId id, std::string webviewLabel, ScriptEvaluator evaluate, std::shared_ptr<ChannelDataStore> store);

  CallbackId id() const { return id_; }
  const std::string& webviewLabel() const { return webviewLabel_; }

  // Delivers one message: bytes shorter than 1,024 inline, JSON text of at
  // most 8,191 bytes inline, anything larger through the data store. JSON
  // text that is not one valid JSON document is refused (it would otherwise
  // be written into script).
  Result<void> send(ChannelBody body);
  // Delivers the end message.
  void close();

 private:
  CallbackId id_;
  std::string webviewLabel_;
  ScriptEvaluator evaluate_;
  std::shared_ptr<ChannelDataStore> store_;
  std::atomic<uint32_t> nextIndex_{0};
};

// "__CHANNEL__:" then an optional "+" and a decimal CallbackId.
Result<CallbackId> parseChannelArgument(std::string_view value);
// The same for a JSON argument, which must be a string.
Result<CallbackId> parseChannelValue(const Json& value);

// The scripts of one delivery (pure; the index is the message's).
std::string channelInlineBytesScript(CallbackId id, std::string_view bytes, uint32_t index);
std::string channelInlineJsonScript(CallbackId id, std::string_view jsonText, uint32_t index);
std::string channelFetchScript(CallbackId id, uint32_t dataId, uint32_t index);
std::string channelEndScript(CallbackId id, uint32_t index);

// The channel module "__VANTLE_CHANNEL__" with its one command "fetch".
Module channelModule(std::shared_ptr<ChannelDataStore> store);

}  // namespace ph::bridge
