/*
 * Checks the key and the limits of each posted text and queues the accepted ones as entries that
 * go from Reading through Read and Decoding to Decoded. take() does the checks and finishes short
 * texts itself; pump(), posted to the main loop, delivers what is ready at the front, reads on for
 * a time slice and hands one text to the decoder. Decoding touches only its own entry, and its
 * completion on the main thread schedules the next pass. Queue order is delivery order, so a
 * decoded text waits behind a slower one.
 */
#include "bridge/transport/message_intake.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace ph::bridge {

namespace {

// Enough of the end of a text for the key member with a key of any length
// the wrong-key line shows, and of its start for the error id.
constexpr std::size_t kTailUnits = 320;
// Counts UTF-16 units in reject() but UTF-8 bytes in decode(). An error id that lies further in is
// not found.
constexpr std::size_t kHeadUnits = 4096;

using Clock = std::chrono::steady_clock;

std::string readRange(const platform::PostedText& text, std::size_t from, std::size_t count) {
  std::string out;
  text.read(from, count, out);
  return out;
}

}  // namespace

std::shared_ptr<MessageIntake> MessageIntake::create(InvokeKey invokeKey, MainThread mainThread,
                                                     std::function<void(std::function<void()>)> offMain,
                                                     Handlers handlers, Limits limits) {
  // The constructor is private, which rules out make_shared; a shared_ptr must own the object for
  // weak_from_this() to work.
  return std::shared_ptr<MessageIntake>(
      new MessageIntake(std::move(invokeKey), std::move(mainThread), std::move(offMain), std::move(handlers), limits));
}

MessageIntake::MessageIntake(InvokeKey invokeKey, MainThread mainThread,
                             std::function<void(std::function<void()>)> offMain, Handlers handlers, Limits limits)
    : invokeKey_(std::move(invokeKey)),
      mainThread_(std::move(mainThread)),
      offMain_(std::move(offMain)),
      handlers_(std::move(handlers)),
      limits_(limits) {}

std::string MessageIntake::busyMessage(std::size_t budgetUnits) {
  return "call refused: calls of " + std::to_string(budgetUnits) +
         " characters in all are already waiting to be read; try again later";
}

void MessageIntake::take(std::string label, platform::ScriptMessage message, std::vector<std::string> otherSenders) {
  if (!message.text) return;
  const platform::PostedText& text = *message.text;
  const std::size_t length = text.length();

  // Who sent it, from its last characters: nothing more of an unkeyed text is read.
  std::size_t tailUnits = std::min(length, kTailUnits);
  std::string tail = length == 0 ? std::string() : readRange(text, length - tailUnits, tailUnits);
  if (!endsWithInvokeKey(tail, invokeKey_)) {
    if (handlers_.refused) handlers_.refused(presentedKeyInTail(tail));
    return;
  }
  if (!otherSenders.empty()) {
    otherSenders.insert(otherSenders.begin(), label);
    reject(otherSenders, text, std::string(kUnattributableMessage));
    return;
  }
  // Points at `label`, which is moved into the entry further down, so the refusals that use it
  // have to come before that.
  const std::string* self = &label;
  if (length > limits_.maxPostedUnits) {
    reject({self, 1}, text, bodyTooLargeMessage());
    return;
  }
  // With the default limits two texts of the largest size fill the budget exactly and are both
  // accepted; one more unit is refused until a delivery lowers pendingUnits_.
  if (pendingUnits_ + length > limits_.budgetUnits) {
    reject({self, 1}, text, busyMessage(limits_.budgetUnits));
    return;
  }

  auto entry = std::make_shared<Entry>();
  entry->label = std::move(label);
  entry->sender = std::move(message.senderUrl);
  entry->text = std::move(message.text);
  entry->length = length;
  if (length <= limits_.decodeAtOnceUnits) {
    entry->utf8.reserve(length);
    while (entry->offset < length)
      entry->offset = entry->text->read(entry->offset, length - entry->offset, entry->utf8);
    entry->text.reset();
    decode(*entry);
    entry->state = Entry::State::Decoded;
  }
  pendingUnits_ += length;
  // Texts decoded above are queued too: they must not overtake a longer text posted earlier, and
  // no `decoded` handler runs inside take().
  queue_.push_back(std::move(entry));
  schedule();
}

void MessageIntake::decode(Entry& entry) {
  std::string text = std::move(entry.utf8);
  Result<DecodedMessage> decoded = fail("");
  try {
    decoded = decodeMessageText(text);
  } catch (const std::exception& e) {
    decoded = fail(e.what());  // out of memory on a huge payload, for instance
  }
  // The id is looked for only after a failed decode, while `text` still holds the bytes moved out
  // of the entry.
  if (!decoded) entry.errorId = peekErrorId(std::string_view(text).substr(0, kHeadUnits));
  entry.decoded = std::move(decoded);
}

void MessageIntake::reject(std::span<const std::string> labels, const platform::PostedText& text,
                           const std::string& message) {
  std::optional<CallbackId> errorId = peekErrorId(readRange(text, 0, std::min(text.length(), kHeadUnits)));
  // A call whose error callback cannot be found cannot be answered.
  if (!errorId || !handlers_.rejected) return;
  for (const std::string& label : labels) handlers_.rejected(label, *errorId, message);
}

void MessageIntake::schedule() {
  // One posted pass serves all the texts that arrive before it runs.
  if (scheduled_) return;
  scheduled_ = true;
  std::weak_ptr<MessageIntake> weak = weak_from_this();
  mainThread_.post([weak] {
    if (auto self = weak.lock()) self->pump();
  });
}

// Tells whether another pass would get anything done. Entries in Read or Decoding do not count:
// they wait for the decoder, whose completion calls schedule() itself. A Decoded entry counts only
// at the front, as it cannot be delivered from further back.
bool MessageIntake::mainHasWork() const {
  for (const auto& e : queue_) {
    if (e->state == Entry::State::Reading) return true;
  }
  return !queue_.empty() && queue_.front()->state == Entry::State::Decoded;
}

void MessageIntake::pump() {
  // Cleared first, so that a schedule() made during this pass, by a handler calling take() for
  // instance, posts a new one.
  scheduled_ = false;
  auto until = Clock::now() + limits_.readSlice;
  deliverReady();
  readSome(until);
  decodeNext();
  deliverReady();  // decoding may have run at once
  if (mainHasWork()) schedule();
}

void MessageIntake::deliverReady() {
  while (!queue_.empty() && queue_.front()->state == Entry::State::Decoded) {
    std::shared_ptr<Entry> e = std::move(queue_.front());
    queue_.pop_front();
    // The entry leaves the queue and the budget before the handler runs, so a take() made from the
    // handler sees the queue and pendingUnits_ up to date.
    pendingUnits_ -= e->length;
    if (handlers_.decoded) handlers_.decoded(e->label, e->sender, std::move(e->decoded), e->errorId);
  }
}

void MessageIntake::readSome(Clock::time_point until) {
  for (auto& e : queue_) {
    if (e->state != Entry::State::Reading) continue;
    if (e->offset == 0) e->utf8.reserve(e->length);
    while (e->offset < e->length) {
      // The clock is looked at only after a read, so each pass gets at least one chunk further
      // even when the deliveries before it used up the slice. A text of 600 Ki units needs at
      // least three reads of 256 Ki.
      e->offset = e->text->read(e->offset, limits_.chunkUnits, e->utf8);
      if (Clock::now() >= until && e->offset < e->length) return;
    }
    e->text.reset();  // the engine may let go of it now
    e->state = Entry::State::Read;
    if (Clock::now() >= until) return;
  }
}

void MessageIntake::decodeNext() {
  if (decoding_) return;
  auto it = std::find_if(queue_.begin(), queue_.end(), [](const auto& e) { return e->state == Entry::State::Read; });
  if (it == queue_.end()) return;
  std::shared_ptr<Entry> entry = *it;
  // The state is written on the main thread alone, here and in the completion below, so scans of
  // the queue need no lock while a worker fills in the other fields.
  entry->state = Entry::State::Decoding;
  decoding_ = true;

  std::weak_ptr<MessageIntake> weak = weak_from_this();
  // The work holds the entry and its own copy of the main thread handle but only a weak pointer to
  // the intake, which may be destroyed while a worker is still decoding.
  auto work = [weak, entry, main = mainThread_]() mutable {
    decode(*entry);
    main.run([weak, entry] {
      auto self = weak.lock();
      if (!self) return;
      entry->state = Entry::State::Decoded;
      self->decoding_ = false;
      self->schedule();
    });
  };
  if (offMain_) {
    offMain_(std::move(work));
  } else {
    work();
  }
}

}  // namespace ph::bridge
