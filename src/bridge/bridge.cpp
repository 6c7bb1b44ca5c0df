#include "bridge/bridge.h"

#include <exception>

#include "bridge/message_transport.h"
#include "bridge/scheme_transport.h"
#include "web/percent_decode.h"
#include "web/url.h"

namespace ph::bridge {

std::shared_ptr<Bridge> Bridge::create(Config config) {
  return std::shared_ptr<Bridge>(new Bridge(std::move(config)));
}

Bridge::Bridge(Config config)
    : mainThread_(std::move(config.mainThread)),
      webViews_(std::move(config.webViews)),
      dispatcher_(std::move(config.invokeKey), std::move(config.authority), std::move(config.registry),
                  std::move(config.errorLine)) {}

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
  if (!webViews_.findWebView || !webViews_.findWebView(webviewLabel)) {
    responder->respond(failureResponse(kNoWebViewMessage));
    return;
  }

  std::optional<BridgeRequest> decoded;
  try {
    auto r = decodeSchemeRequest(std::move(request));
    if (!r) {
      responder->respond(failureResponse(r.error().message));
      return;
    }
    decoded = std::move(r).value();
  } catch (const std::exception& e) {
    // Out of memory on a huge body, for instance: still an answer.
    responder->respond(failureResponse(e.what()));
    return;
  }

  std::shared_ptr<platform::SchemeResponder> shared(std::move(responder));
  ReplySink sink(
      [shared](BridgeResponse response) { shared->respond(encodeSchemeReply(std::move(response))); },
      mainThread_);
  dispatcher_.dispatch(contextFor(webviewLabel), std::move(*decoded), std::move(sink));
}

void Bridge::handleMessage(const std::string& webviewLabel, platform::ScriptMessage message) {
  // Messages that are not strings, or whose sender is not a valid absolute
  // URL, are dropped without a reply.
  std::optional<std::string> text;
  try {
    text = postedString(message.body);
  } catch (const std::exception&) {
    return;
  }
  if (!text) return;
  if (web::utf8Lossy(message.senderUrl) != message.senderUrl) return;
  auto url = web::parseUrl(message.senderUrl);
  if (!url) return;

  if (!webViews_.findWebView) return;
  platform::WebView* view = webViews_.findWebView(webviewLabel);
  if (!view) return;

  Result<DecodedMessage> decoded = fail("");
  try {
    decoded = decodeMessageText(*text);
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
