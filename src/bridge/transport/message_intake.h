// The intake of the `ipc` script message handler. Every frame of every
// origin can post to it, as often and as large as it likes, so what a post
// costs the main thread and the memory of this process is bounded:
//
// 1. A text is refused unread when it does not end with the invoke key
//    where the page scripts put it (endsWithInvokeKey): only its length
//    and last few characters are looked at. The refusal is the wrong-key
//    line, which the dispatcher rate-limits.
// 2. A keyed text longer than kMaxPostedUnits, or one that would take the
//    texts waiting here over the budget, is refused too; its error callback
//    is read from its first characters and answered.
// 3. The main thread reads waiting texts out of the engine in chunks, for at
//    most `readSlice` per pass of the loop, then lets other events run.
// 4. A text that has been read is decoded off the main thread, one at a
//    time, and comes back to the main thread to be delivered. Texts are
//    delivered in the order they were posted, on a later pass of the loop.
//    A short text (most calls) is read and decoded as it arrives: a hop to
//    the worker and back would cost it more than its decoding.
//
// Main thread only, but for the decoding, which runs on `offMain`.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "bridge/transport/call_limits.h"
#include "bridge/transport/message_transport.h"
#include "bridge/transport/reply_sink.h"
#include "platform/platform.h"

namespace ph::bridge {

// Posted text accepted but not yet delivered, in code units: two calls of
// the largest size.
inline constexpr std::size_t kMessageBudgetUnits = 2 * kMaxPostedUnits;

// The refusal of a keyed call whose sender cannot be told apart.
inline constexpr std::string_view kUnattributableMessage =
    "call refused: another window of the application shares this window's message handler, so the sender cannot "
    "be told apart; calls through the ipc scheme are answered";

struct MessageIntakeLimits {
  std::size_t maxPostedUnits = kMaxPostedUnits;
  std::size_t budgetUnits = kMessageBudgetUnits;
  std::size_t chunkUnits = 256 * 1024;                                           // read at a time
  std::chrono::steady_clock::duration readSlice = std::chrono::milliseconds(2);  // of reading a loop pass
  std::size_t decodeAtOnceUnits = 16 * 1024;  // texts up to this long are decoded as they arrive
};

class MessageIntake : public std::enable_shared_from_this<MessageIntake> {
 public:
  using Limits = MessageIntakeLimits;

  struct Handlers {
    // A text without the invoke key where the page scripts put it: the key
    // it presents there, or nullopt for none.
    std::function<void(std::optional<std::string> presented)> refused;
    // A keyed text, decoded or not (the reader's message); `errorId` is its
    // error callback when it can be read even though the text did not decode.
    std::function<void(const std::string& label, const std::string& sender, Result<DecodedMessage> decoded,
                       std::optional<CallbackId> errorId)>
        decoded;
    // A keyed call that is not taken: `message` goes to its error callback.
    std::function<void(const std::string& label, CallbackId errorId, std::string message)> rejected;
  };

  // `offMain` runs a task on a worker thread; empty runs it at once.
  static std::shared_ptr<MessageIntake> create(InvokeKey invokeKey, MainThread mainThread,
                                               std::function<void(std::function<void()>)> offMain, Handlers handlers,
                                               Limits limits = {});

  // A text posted to the handler of web view `label`. `otherSenders`: other
  // web views whose documents post to the same handler and may hold the key;
  // while there is one, a keyed call cannot be attributed and is refused, its
  // error callback answered in every one of them.
  void take(std::string label, platform::ScriptMessage message, std::vector<std::string> otherSenders = {});

  // Code units accepted and not yet delivered.
  std::size_t pendingUnits() const { return pendingUnits_; }

  static std::string busyMessage(std::size_t budgetUnits);

 private:
  struct Entry {
    enum class State { Reading, Read, Decoding, Decoded };
    std::string label;
    std::string sender;
    std::shared_ptr<const platform::PostedText> text;  // until read
    std::size_t length = 0;
    std::size_t offset = 0;
    std::string utf8;
    State state = State::Reading;
    Result<DecodedMessage> decoded = fail("");
    std::optional<CallbackId> errorId;
  };

  MessageIntake(InvokeKey invokeKey, MainThread mainThread, std::function<void(std::function<void()>)> offMain,
                Handlers handlers, Limits limits);
  void reject(std::span<const std::string> labels, const platform::PostedText& text, const std::string& message);
  void schedule();
  void pump();
  void deliverReady();
  void readSome(std::chrono::steady_clock::time_point until);
  void decodeNext();
  bool mainHasWork() const;
  static void decode(Entry& entry);

  InvokeKey invokeKey_;
  MainThread mainThread_;
  std::function<void(std::function<void()>)> offMain_;
  Handlers handlers_;
  Limits limits_;
  std::deque<std::shared_ptr<Entry>> queue_;
  std::size_t pendingUnits_ = 0;
  bool scheduled_ = false;
  bool decoding_ = false;
};

}  // namespace ph::bridge
