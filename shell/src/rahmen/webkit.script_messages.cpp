#include "rahmen/webkit.script_messages.h"

#include <nlohmann/json.hpp>

// The reply is a reference-counted box without a cleanup of its own.
G_DEFINE_AUTOPTR_CLEANUP_FUNC(WebKitScriptMessageReply, webkit_script_message_reply_unref)

namespace vk::rahmen {

CommandMessage command_from_script_message(std::string label, WebKitWebView* view, JSCValue* value,
                                           WebKitScriptMessageReply* reply, MainThread& main) {
  CommandMessage message;
  message.label = std::move(label);
  if (const char* uri = webkit_web_view_get_uri(view)) message.page_uri = uri;
  if (jsc_value_is_object(value)) {
    g_autofree char* json = jsc_value_to_json(value, 0);
    auto parsed = nlohmann::json::parse(json ? json : "null", nullptr, false);
    if (parsed.is_object()) {
      if (auto k = parsed.find("k"); k != parsed.end() && k->is_string()) message.secret = k->get<std::string>();
      if (auto c = parsed.find("c"); c != parsed.end() && c->is_string()) message.command = c->get<std::string>();
      if (auto a = parsed.find("a"); a != parsed.end()) message.args = *a;
    }
  }

  // The answer may come from a worker thread; JavaScriptCore values are made on the main thread only. The reply
  // and the page's context are kept until the answer is delivered.
  WebKitScriptMessageReply* kept_reply = webkit_script_message_reply_ref(reply);
  auto* kept_context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
  message.reply = Reply([&main, kept_reply, kept_context](std::string envelope) {
    auto deliver = [kept_reply, kept_context, envelope = std::move(envelope)] {
      g_autoptr(WebKitScriptMessageReply) reply = kept_reply;
      g_autoptr(JSCContext) context = kept_context;
      g_autoptr(JSCValue) text = jsc_value_new_string(context, envelope.c_str());
      webkit_script_message_reply_return_value(reply, text);
    };
    if (main.is_current()) {
      deliver();
    } else {
      main.post(std::move(deliver));
    }
  });
  return message;
}

}  // namespace vk::rahmen
