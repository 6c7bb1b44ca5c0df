#include "bridge/bridge.h"

#include <exception>

#include "bridge/call_limits.h"
#include "bridge/message_transport.h"
#include "bridge/scheme_transport.h"
#include "web/url.h"
#include "web/utf8.h"

namespace ph::bridge {

std::shared_ptr<Bridge> Bridge::create(Config config) { return std::shared_ptr<Bridge>(new Bridge(std::move(config))); }

Bridge::Bridge(Config config)
    : mainThread_(std::move(config.mainThread)),
      webViews_(std::move(config.webViews)),
      dispatcher_(std::move(config.invokeKey), std::move(config.authority), std::move(config.registry),
                  std::move(config.errorLine)),
      bodyReads_(kMaxConcurrentBodyReads) {}

platform::SchemeHandler Bridge::ipcSchemeHandler(std::string webviewLabel) {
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
  if (webViews_.windowLabelOf) c.windowLabel = webViews_.windowLabelOf(webviewLabel).value_or("");
  c.evaluateScript = scriptEvaluator(webviewLabel);
  return c;
}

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
  std::shared_ptr<platform::SchemeResponder> shared(std::move(responder));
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

  ReplySink sink([responder](BridgeResponse response) { responder->respond(encodeSchemeReply(std::move(response))); },
                 mainThread_);
  dispatcher_.dispatch(contextFor(webviewLabel), std::move(decoded.request), std::move(sink));
}

bool Bridge::hasWebView(const std::string& webviewLabel) const {
  return webViews_.findWebView && webViews_.findWebView(webviewLabel) != nullptr;
}

void Bridge::handleMessage(const std::string& webviewLabel, platform::ScriptMessage message) {
  // Messages whose sender is not a valid absolute URL, or that are not
  // strings, are dropped without a reply.
  if (web::toValidUtf8(message.senderUrl) != message.senderUrl) return;
  auto url = web::parseUrl(message.senderUrl);
  if (!url) return;
  if (!webViews_.findWebView) return;
  platform::WebView* view = webViews_.findWebView(webviewLabel);
  if (!view) return;

  // A posted text over the limit is not read at all; what the page sees is
  // the console error of any message that cannot be decoded.
  if (message.body.size() > kMaxCallBytes) {
    view->evaluateScript(consoleErrorScript("message of " + std::to_string(message.body.size()) +
                                            " bytes is larger than the limit of " + std::to_string(kMaxCallBytes) +
                                            " bytes"));
    return;
  }
  std::optional<std::string> text;
  try {
    text = postedString(message.body);
  } catch (const std::exception&) {
    return;
  }
  if (!text) return;

  // Every check but the payload's value first, without building the
  // payload: a caller without the key never makes the payload take memory.
  Result<DecodedMessage> decoded = fail("");
  try {
    decoded = decodeMessageEnvelope(*text);
    if (decoded && !dispatcher_.admits(decoded->invokeKey)) return;
    if (decoded) decoded = decodeMessageText(*text);
  } catch (const std::exception& e) {
    decoded = fail(e.what());
  }
  if (!decoded) {
    view->evaluateScript(consoleErrorScript(decoded.error().message));
    return;
  }

  DecodedMessage& m = decoded.value();
  BridgeRequest request;
  request.cmd = std::move(m.cmd);
  request.callback = m.callback;
  request.error = m.error;
  request.url = std::move(url).value();
  request.body = BridgeBody::json(std::move(m.payload));
  request.headers = std::move(m.headers);
  request.invokeKey = std::move(m.invokeKey);

  std::weak_ptr<Bridge> weak = weak_from_this();
  ReplySink sink(
      [weak, label = webviewLabel, callback = request.callback, error = request.error](BridgeResponse response) {
        auto self = weak.lock();
        if (!self || !self->webViews_.findWebView) return;
        platform::WebView* target = self->webViews_.findWebView(label);
        if (!target) return;
        target->evaluateScript(encodeMessageReply(callback, error, response));
      },
      mainThread_);
  dispatcher_.dispatch(contextFor(webviewLabel), std::move(request), std::move(sink));
}

}  // namespace ph::bridge
