// The update check's message dialogs: GtkMessageDialog without an owner window, built on the main thread while
// the checking thread waits for the answer.

#include <gtk/gtk.h>

#include <future>

#include "aktualisierung/updater.h"
#include "rahmen/main_thread.h"

namespace vk::aktualisierung {

namespace {

constexpr int button1_response = 1;
constexpr int button2_response = 2;

// Shows the dialog and calls `done` with the response once it is answered or closed. Main thread.
void present(DialogKind kind, const std::string& title, const std::string& message,
             const std::vector<std::pair<std::string, int>>& buttons, std::function<void(int)> done) {
  GtkWidget* dialog = gtk_message_dialog_new(
      nullptr, GtkDialogFlags{}, kind == DialogKind::warning ? GTK_MESSAGE_WARNING : GTK_MESSAGE_INFO,
      GTK_BUTTONS_NONE, "%s", message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  for (const auto& [label, response] : buttons) gtk_dialog_add_button(GTK_DIALOG(dialog), label.c_str(), response);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), buttons.front().second);
  auto* callback = new std::function<void(int)>(std::move(done));
  g_signal_connect_data(
      dialog, "response",
      G_CALLBACK(+[](GtkDialog* self, int response, gpointer user) {
        auto* callback = static_cast<std::function<void(int)>*>(user);
        // A second response (a close after the answer) finds the callback already used.
        if (*callback) std::exchange(*callback, nullptr)(response);
        gtk_widget_destroy(GTK_WIDGET(self));
      }),
      callback, +[](gpointer user, GClosure*) { delete static_cast<std::function<void(int)>*>(user); },
      GConnectFlags{});
  gtk_window_present(GTK_WINDOW(dialog));
}

class GtkDialogs final : public Dialogs {
 public:
  explicit GtkDialogs(rahmen::MainThread& main_thread) : main_thread_(main_thread) {}

  bool ask_question(DialogKind kind, const std::string& title, const std::string& message,
                    const std::string& button1, const std::string& button2) override {
    return wait_for(kind, title, message, {{button1, button1_response}, {button2, button2_response}}) ==
           button1_response;
  }

  void show_message(const std::string& title, const std::string& message, const std::string& ok) override {
    (void)wait_for(DialogKind::information, title, message, {{ok, button1_response}});
  }

 private:
  // Never called on the main thread: the update checks run on threads of their own.
  int wait_for(DialogKind kind, std::string title, std::string message,
               std::vector<std::pair<std::string, int>> buttons) {
    auto answer = std::make_shared<std::promise<int>>();
    auto result = answer->get_future();
    main_thread_.post([=] { present(kind, title, message, buttons, [answer](int r) { answer->set_value(r); }); });
    return result.get();
  }

  rahmen::MainThread& main_thread_;
};

}  // namespace

std::unique_ptr<Dialogs> gtk_dialogs(rahmen::MainThread& main_thread) {
  return std::make_unique<GtkDialogs>(main_thread);
}

}  // namespace vk::aktualisierung
