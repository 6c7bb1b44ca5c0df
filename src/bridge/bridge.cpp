/*
 * Carries page calls from two transports to one dispatcher and brings the replies back. A scheme
 * call has its headers decoded and its key checked, then its body read, and is answered through
 * its responder. A posted message goes through the intake, which reports back through handlers,
 * and is answered by a script evaluated in the web view. Both paths end in dispatch with a context
 * and a ReplySink. Work that finishes later holds the bridge weakly and looks the web view up
 * again by label, since either may be gone by then.
 */
#include "bridge/bridge.h"

#include <exception>

#include "bridge/transport/call_limits.h"
#include "bridge/transport/message_transport.h"
#include "bridge/transport/scheme_transport.h"
#include "web/url/url.h"
#include "web/utf8.h"

namespace ph::bridge {

std::shared_ptr<Bridge> Bridge::create(Config config) {
  // The intake needs the key, the worker hook and the limits after config has been moved into the
  // constructor, so they are taken out first. The key is copied, because the dispatcher keeps one
  // too.
  InvokeKey key = config.invokeKey;
  auto offMain = std::move(config.offMain);
  auto limits = config.messageLimits;
  std::shared_ptr<Bridge> bridge(new Bridge(std::move(config)));

  // The bridge owns the intake, so a strong pointer in these handlers would let the two keep each
  // other alive.
  std::weak_ptr<Bridge> weak = bridge;
  MessageIntake::Handlers handlers;
  handlers.refused = [weak](std::optional<std::string> presented) {
    if (auto self = weak.lock()) self->dispatcher_.refuse(presented);
  };
  handlers.decoded = [weak](const std::string& label, const std::string& sender, Result<DecodedMessage> decoded,
                            std::optional<CallbackId> errorId) {
    if (auto self = weak.lock()) self->dispatchMessage(label, sender, std::move(decoded), errorId);
  };
  handlers.rejected = [weak](const std::string& label, CallbackId errorId, std::string message) {
    if (auto self = weak.lock()) {
      // A refusal is an error reply and goes to errorId; the 0 merely fills the place of the
      // success callback.
      self->evaluateIn(label, encodeMessageReply(0, errorId, BridgeResponse::refusal(std::move(message))));
    }
  };
  // Done here and not in the constructor, because the handlers need a weak pointer to a bridge
  // that a shared_ptr already owns. Until this assignment messages_ is null, and both
  // messageIntake() and handleMessage dereference it unchecked.
  bridge->messages_ =
      MessageIntake::create(std::move(key), bridge->mainThread_, std::move(offMain), std::move(handlers), limits);
  return bridge;
}

Bridge::Bridge(Config config)
    : mainThread_(std::move(config.mainThread)),
      webViews_(std::move(config.webViews)),
      dispatcher_(std::move(config.invokeKey), std::move(config.authority), std::move(config.registry),
                  std::move(config.errorLine)),
      bodyReads_(kMaxConcurrentBodyReads) {}

platform::SchemeHandler Bridge::ipcSchemeHandler(std::string webviewLabel) {
  // weak_from_this gives an empty pointer unless a shared_ptr owns the bridge, which the private
  // constructor and create() ensure.
  std::weak_ptr<Bridge> weak = weak_from_this();
  return [weak, label = std::move(webviewLabel)](platform::SchemeRequest request,
                                                 std::unique_ptr<platform::SchemeResponder> responder) {
    if (auto self = weak.lock()) {
      self->handleSchemeRequest(label, std::move(request), std::move(responder));
    } else if (responder) {
      // The answers that need no bridge still follow the protocol.
      if (request.method == "OPTIONS") {
        responder->respond(preflightResponse());
      } else if (request.method != "POST") {
        responder->respond(methodNotAllowedResponse());
      } else {
        responder->respond(failureResponse(kNoWebViewMessage));
      }
    }
  };
}

platform::MessageHandler Bridge::messageHandler(std::string webviewLabel) {
  std::weak_ptr<Bridge> weak = weak_from_this();
  return [weak, label = std::move(webviewLabel)](platform::ScriptMessage message) {
    if (auto self = weak.lock()) self->handleMessage(label, std::move(message));
  };
}

ScriptEvaluator Bridge::scriptEvaluator(std::string webviewLabel) {
  std::weak_ptr<Bridge> weak = weak_from_this();
  return [weak, label = std::move(webviewLabel)](std::string script) {
    // The bridge is locked twice: here on the caller's thread to reach mainThread_, and again
    // inside the task, as it may be destroyed while the task waits. The task captures only the
    // weak pointer, so a queued script does not prolong the bridge's life.
    auto self = weak.lock();
    if (!self) return;
    self->mainThread_.run([weak, label, script = std::move(script)] {
      auto s = weak.lock();
      if (!s || !s->webViews_.findWebView) return;
      if (platform::WebView* view = s->webViews_.findWebView(label)) view->evaluateScript(script);
    });
  };
}

CallContext Bridge::contextFor(const std::string& webviewLabel) {
  CallContext c;
  c.webviewLabel = webviewLabel;
  // The window label is empty when the directory has no lookup function or knows no window for
  // this web view.
  if (webViews_.windowLabelOf) c.windowLabel = webViews_.windowLabelOf(webviewLabel).value_or("");
  c.evaluateScript = scriptEvaluator(webviewLabel);
  return c;
}

// Settles everything that needs no body first, in this order: preflight, other methods, a missing
// web view, unreadable headers, the key. Only then is the body read, and dispatchSchemeCall
// carries on from its outcome.
void Bridge::handleSchemeRequest(const std::string& webviewLabel, platform::SchemeRequest request,
                                 std::unique_ptr<platform::SchemeResponder> responder) {
  if (!responder) return;
  if (request.method == "OPTIONS") {
    responder->respond(preflightResponse());
    return;
  }
  if (request.method != "POST") {
    responder->respond(methodNotAllowedResponse());
    return;
  }
  if (!hasWebView(webviewLabel)) {
    responder->respond(failureResponse(kNoWebViewMessage));
    return;
  }

  // Starts as a failure only to have something to hold before the try; a normal return and a
  // caught exception both overwrite it.
  Result<DecodedSchemeHeaders> decoded = fail("");
  try {
    decoded = decodeSchemeHeaders(request);
  } catch (const std::exception& e) {
    decoded = fail(e.what());
  }
  if (!decoded) {
    responder->respond(failureResponse(decoded.error().message));
    return;
  }
  // Only a caller that holds the key makes the engine hand over a body:
  // anything else is refused before a byte of it is read.
  if (!dispatcher_.admits(decoded->request.invokeKey)) return;

  std::weak_ptr<Bridge> weak = weak_from_this();
  // Shared, because the reply function built in dispatchSchemeCall keeps its own copy of the
  // responder beyond that method.
  std::shared_ptr<platform::SchemeResponder> shared(std::move(responder));
  // The label is copied into the callback, since webviewLabel is a reference that may not outlive
  // this call. The callback is mutable so that it can move the decoded headers and the responder
  // onward, which means it can do its work only once.
  bodyReads_.read(std::move(request.body), kMaxCallBytes,
                  [weak, label = webviewLabel, decoded = std::move(decoded).value(), responder = std::move(shared)](
                      platform::SchemeRequestBody::Outcome outcome, std::string body) mutable {
                    auto self = weak.lock();
                    if (!self) return;  // the responder ends the load unanswered
                    self->dispatchSchemeCall(label, std::move(decoded), outcome, std::move(body), std::move(responder));
                  });
}

void Bridge::dispatchSchemeCall(const std::string& webviewLabel, DecodedSchemeHeaders decoded,
                                platform::SchemeRequestBody::Outcome outcome, std::string body,
                                std::shared_ptr<platform::SchemeResponder> responder) {
  using Outcome = platform::SchemeRequestBody::Outcome;
  if (outcome == Outcome::TooLarge) {
    responder->respond(bodyTooLargeResponse(kMaxCallBytes));
    return;
  }
  if (outcome == Outcome::Failed) {
    responder->respond(failureResponse(kBodyReadFailedMessage));
    return;
  }
  // The web view may have gone while the body was on its way.
  if (!hasWebView(webviewLabel)) {
    responder->respond(failureResponse(kNoWebViewMessage));
    return;
  }
  // Only the error of the decoding result is used here; on success it is decoded.request that goes
  // on to dispatch.
  try {
    if (auto read = decodeSchemeBody(decoded, std::move(body)); !read) {
      responder->respond(failureResponse(read.error().message));
      return;
    }
  } catch (const std::exception& e) {
    // Out of memory on a huge JSON body, for instance: still an answer.
    responder->respond(failureResponse(e.what()));
    return;
  }

  // The sink's copy of the responder keeps the load open after this method returns, so a handler
  // can still answer later.
  ReplySink sink([responder](BridgeResponse response) { responder->respond(encodeSchemeReply(std::move(response))); },
                 mainThread_);
  dispatcher_.dispatch(contextFor(webviewLabel), std::move(decoded.request), std::move(sink));
}

bool Bridge::hasWebView(const std::string& webviewLabel) const {
  return webViews_.findWebView && webViews_.findWebView(webviewLabel) != nullptr;
}

// The UTF-8 test compares the address with its repaired form: one bad byte makes them differ, and
// the message is dropped instead of being credited to an altered address.
void Bridge::handleMessage(const std::string& webviewLabel, platform::ScriptMessage message) {
  // Messages whose sender is not a valid absolute URL are dropped without a
  // reply, and so are messages for a web view that is gone.
  if (web::toValidUtf8(message.senderUrl) != message.senderUrl) return;
  if (!web::parseUrl(message.senderUrl)) return;
  if (!hasWebView(webviewLabel)) return;
  // Who else may have posted it is settled now, not once it has been read:
  // a window that navigates meanwhile must not make it the main window's.
  std::vector<std::string> others;
  if (webViews_.sharedMessageSenders) others = webViews_.sharedMessageSenders(webviewLabel);
  // The outcome comes back through the handlers set in create(): refused, decoded or rejected.
  // Only a decoded one goes on to dispatchMessage.
  messages_->take(webviewLabel, std::move(message), std::move(others));
}

// Runs at once on the current thread, so it must be called on the main thread; scriptEvaluator is
// the form for other threads.
void Bridge::evaluateIn(const std::string& webviewLabel, const std::string& script) {
  if (!webViews_.findWebView) return;
  if (platform::WebView* view = webViews_.findWebView(webviewLabel)) view->evaluateScript(script);
}

// Second half of a posted call. The web view is checked again because it may have closed while the
// message was being decoded.
void Bridge::dispatchMessage(const std::string& webviewLabel, const std::string& sender, Result<DecodedMessage> decoded,
                             std::optional<CallbackId> errorId) {
  if (!hasWebView(webviewLabel)) return;
  if (!decoded) {
    // A keyed message that does not decode: the console error, and, when its
    // error callback could be read, the same message to it, so that the
    // page's call does not wait for ever.
    evaluateIn(webviewLabel, consoleErrorScript(decoded.error().message));
    if (errorId) {
      evaluateIn(webviewLabel,
                 encodeMessageReply(0, *errorId, BridgeResponse::refusal("JSON error: " + decoded.error().message)));
    }
    return;
  }
  // The intake passes the sender on as text, so it is parsed again. handleMessage has already
  // dropped addresses that do not parse.
  auto url = web::parseUrl(sender);
  if (!url) return;

  // The members are moved out one by one below, so decoded must not be read after this block.
  DecodedMessage& m = decoded.value();
  BridgeRequest request;
  request.cmd = std::move(m.cmd);
  request.callback = m.callback;
  request.error = m.error;
  request.url = std::move(url).value();
  request.body = BridgeBody::json(std::move(m.payload));
  request.headers = std::move(m.headers);
  request.invokeKey = std::move(m.invokeKey);

  // Unlike the scheme sink, this one holds no responder, only the label and the two callback ids,
  // copied before request is moved into dispatch. A reply that comes after the bridge or the web
  // view has gone is dropped.
  std::weak_ptr<Bridge> weak = weak_from_this();
  ReplySink sink(
      [weak, label = webviewLabel, callback = request.callback, error = request.error](BridgeResponse response) {
        if (auto self = weak.lock()) self->evaluateIn(label, encodeMessageReply(callback, error, response));
      },
      mainThread_);
  dispatcher_.dispatch(contextFor(webviewLabel), std::move(request), std::move(sink));
}

}  // namespace ph::bridge
