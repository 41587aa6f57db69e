// The system's dialogs through GTK. GtkFileChooserNative uses the desktop portal's dialog where there is one.

#include <gtk/gtk.h>

#include <memory>

#include "rahmen/dialogs.h"

namespace vk::rahmen {

namespace {

// Carries the open dialog and its callback from ask_save_location to on_response, which takes
// ownership of both.
struct Offen {
  GtkFileChooserNative* dialog;
  std::function<void(SaveChoice)> done;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Taking ownership here frees the pair when the response has been handled.
  std::unique_ptr<Offen> offen(static_cast<Offen*>(data));
  g_autoptr(GtkFileChooserNative) kept = offen->dialog;  // the reference taken when it was opened
  SaveChoice choice;
  // Any response other than accept leaves `choice` as constructed.
  if (response == GTK_RESPONSE_ACCEPT) {
    g_autofree gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    if (path) {
      choice = {SaveChoice::Kind::local_file, path};
    } else {
      // Accepted but without a local file name, the chosen place is not on the local file system.
      choice.kind = SaveChoice::Kind::elsewhere;
    }
  }
  // The callback runs on the GTK thread, once for the response.
  offen->done(std::move(choice));
}

class GtkDialogs final : public Dialogs {
 public:
  void ask_save_location(std::string_view name, std::function<void(SaveChoice)> done) override {
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(nullptr, nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    // GTK asks before an existing file is overwritten.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    // Copied because GTK needs a NUL-terminated string and `name` may not be one.
    gtk_file_chooser_set_current_name(chooser, std::string(name).c_str());
    auto* offen = new Offen{dialog, std::move(done)};
    // `offen` belongs to on_response from here; the dialog's reference is dropped there too.
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), offen);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  }
};

}  // namespace

std::unique_ptr<Dialogs> gtk_dialogs() { return std::make_unique<GtkDialogs>(); }

}  // namespace vk::rahmen
