// The information box as a GtkMessageDialog that destroys itself when answered.

#include <gtk/gtk.h>

#include <string>

#include "infobereich/tray.h"

namespace vk::infobereich {

namespace {

class GtkInfoBox final : public InfoBox {
 public:
  // The message goes in as a "%s" argument, so percent signs in it are shown as written. The
  // dialog has no parent window.
  void show(std::string_view title, std::string_view message, std::string_view button) override {
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, static_cast<GtkDialogFlags>(0), GTK_MESSAGE_INFO,
                                               GTK_BUTTONS_NONE, "%s", std::string(message).c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), std::string(title).c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), std::string(button).c_str(), GTK_RESPONSE_OK);
    // Any response, including closing the dialog from its title bar, destroys it; `show` returns
    // at once and reports no answer.
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint, gpointer) {
                       gtk_widget_destroy(GTK_WIDGET(d));
                     }),
                     nullptr);
    gtk_widget_show(dialog);
  }
};

}  // namespace

std::unique_ptr<InfoBox> gtk_info_box() { return std::make_unique<GtkInfoBox>(); }

}  // namespace vk::infobereich
