// The bridge: both `ipc` transports of every web view, joined to dispatch.
//
// Wiring (start-up, main thread):
//
//   auto key = bridge::InvokeKey::generate();                 // first thing
//   auto authority = bridge::CallAuthority::create(catalogue, generated::resolvedGrants());
//   auto registry = std::make_shared<bridge::ModuleRegistry>();
//   ... register the built-in modules, then
//   auto store = std::make_shared<bridge::ChannelDataStore>();
//   registry->registerModule(bridge::channelModule(store));
//   auto theBridge = bridge::Bridge::create({*key, std::move(*authority), registry,
//       {[&p](auto task) { p.postToMain(std::move(task)); }, [&p] { return p.isMainThread(); }},
//       {findWebView, windowLabelOf}});
//
// and for each web view:
//
//   options.schemes.push_back({"ipc", theBridge->ipcSchemeHandler(label)});
//   options.messageHandlerName = "ipc";
//   options.onMessage = theBridge->messageHandler(label);
//
// The handlers hold the bridge weakly: keep the shared_ptr for the life of
// the program.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/authority/call_authority.h"
#include "bridge/authority/dispatch.h"
#include "bridge/authority/module_registry.h"
#include "bridge/bridge_types.h"
#include "bridge/transport/body_read_gate.h"
#include "bridge/transport/message_intake.h"
#include "bridge/transport/reply_sink.h"
#include "bridge/transport/scheme_transport.h"
#include "platform/platform.h"

namespace ph::bridge {

// Finds web views and their windows by label. Main thread only.
struct WebViewDirectory {
  // The live web view with this label, or nullptr once it is gone.
  std::function<platform::WebView*(std::string_view webviewLabel)> findWebView;
  // The label of the window that holds the web view.
  std::function<std::optional<std::string>(std::string_view webviewLabel)> windowLabelOf;
  // The other web views whose documents post to this web view's message
  // handler and may hold the invoke key: the windows its pages opened share
  // its handler (the engine's rule), and the handler cannot tell who posted.
  // While there is one, a posted call cannot be attributed and is refused.
  // Empty function or list: the web view's own document is the only sender.
  std::function<std::vector<std::string>(std::string_view webviewLabel)> sharedMessageSenders;
};

class Bridge : public std::enable_shared_from_this<Bridge> {
 public:
  struct Config {
    InvokeKey invokeKey;
    std::shared_ptr<const CallAuthority> authority;
    std::shared_ptr<const ModuleRegistry> registry;
    MainThread mainThread;
    WebViewDirectory webViews;
    // Receives the wrong-invoke-key line; standard error when empty.
    std::function<void(std::string_view line)> errorLine;
    // Runs work that must not hold up the main thread (decoding posted
    // messages) on a worker thread; when empty, it runs on the main thread.
    std::function<void(std::function<void()>)> offMain;
    MessageIntake::Limits messageLimits;
  };

  static std::shared_ptr<Bridge> create(Config config);

  // The `ipc` scheme handler bound to one web view.
  platform::SchemeHandler ipcSchemeHandler(std::string webviewLabel);
  // The `ipc` script message handler bound to one web view.
  platform::MessageHandler messageHandler(std::string webviewLabel);
  // Evaluates scripts in one web view from any thread (posted to the main
  // thread; skipped when the web view is gone).
  ScriptEvaluator scriptEvaluator(std::string webviewLabel);

  const Dispatcher& dispatcher() const { return dispatcher_; }
  const MessageIntake& messageIntake() const { return *messages_; }

  // The two transports' main-thread entry points (the handlers call these).
  void handleSchemeRequest(const std::string& webviewLabel, platform::SchemeRequest request,
                           std::unique_ptr<platform::SchemeResponder> responder);
  void handleMessage(const std::string& webviewLabel, platform::ScriptMessage message);

 private:
  explicit Bridge(Config config);
  CallContext contextFor(const std::string& webviewLabel);
  bool hasWebView(const std::string& webviewLabel) const;
  // A posted message the intake has read and decoded.
  void dispatchMessage(const std::string& webviewLabel, const std::string& sender, Result<DecodedMessage> decoded,
                       std::optional<CallbackId> errorId);
  // Evaluates `script` in the web view, when it is still there.
  void evaluateIn(const std::string& webviewLabel, const std::string& script);
  // The rest of a scheme call once its body has been read.
  void dispatchSchemeCall(const std::string& webviewLabel, DecodedSchemeHeaders decoded,
                          platform::SchemeRequestBody::Outcome outcome, std::string body,
                          std::shared_ptr<platform::SchemeResponder> responder);

  MainThread mainThread_;
  WebViewDirectory webViews_;
  Dispatcher dispatcher_;
  BodyReadGate bodyReads_;
  std::shared_ptr<MessageIntake> messages_;
};

}  // namespace ph::bridge
