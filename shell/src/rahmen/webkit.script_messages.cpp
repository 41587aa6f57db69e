#include "rahmen/webkit.script_messages.h"

// The reply is a reference-counted box without a cleanup of its own.
G_DEFINE_AUTOPTR_CLEANUP_FUNC(WebKitScriptMessageReply, webkit_script_message_reply_unref)

namespace vk::rahmen {

CommandMessage command_from_script_message(std::string label, WebKitWebView* view, JSCValue* value,
                                           WebKitScriptMessageReply* reply, MainThread& main) {
  CommandMessage message;
  message.label = std::move(label);
  if (const char* uri = webkit_web_view_get_uri(view)) message.page_uri = uri;
  // Only text is taken: the relay posts nothing else, and text reaches no serializer that recurses.
  if (jsc_value_is_string(value)) {
    g_autofree char* text = jsc_value_to_string(value);
    if (text) (void)read_command_text(text, message);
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
