// The Linux desktop behind the framework interfaces: GtkApplication for the single instance and the event loop,
// the WebKit window host, GIO for the opener.

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "rahmen/application.h"
#include "rahmen/gio.opener.h"
#include "rahmen/gtk.main_thread.h"
#include "rahmen/webkit.window_host.h"

namespace vk::rahmen {

namespace {

// A start that cannot go on: the reason goes to the standard error stream and the process ends at once.
[[noreturn]] void fail_start(const std::string& reason) {
  std::fprintf(stderr, "veldaKorrin konnte nicht starten: %s\n", reason.c_str());
  std::fflush(stderr);
  std::abort();
}

std::string display_unreachable() {
  const char* x11 = g_getenv("DISPLAY");
  const char* wayland = g_getenv("WAYLAND_DISPLAY");
  if ((x11 == nullptr || *x11 == '\0') && (wayland == nullptr || *wayland == '\0')) {
    return "keine Anzeige (weder DISPLAY noch WAYLAND_DISPLAY ist gesetzt)";
  }
  std::string reason = "die Anzeige lässt sich nicht öffnen (";
  if (x11 != nullptr && *x11 != '\0') reason += std::string("DISPLAY=") + x11;
  if (wayland != nullptr && *wayland != '\0') {
    if (!reason.ends_with('(')) reason += ", ";
    reason += std::string("WAYLAND_DISPLAY=") + wayland;
  }
  return reason + ")";
}

}  // namespace

}  // namespace vk::rahmen

// GtkApplication that opens the display itself when it becomes the first instance: GTK would otherwise end the
// process with only its own warning. A later start hands over its command line without a display, as before.
struct VkApplication {
  GtkApplication parent_instance;
};
struct VkApplicationClass {
  GtkApplicationClass parent_class;
};
G_DEFINE_TYPE(VkApplication, vk_application, GTK_TYPE_APPLICATION)

static void vk_application_startup(GApplication* application) {
  if (!gtk_init_check(nullptr, nullptr)) vk::rahmen::fail_start(vk::rahmen::display_unreachable());
  // The windows' class is the application identifier, the name of the desktop entry and of the icon that the
  // registration writes: so a dock ties the windows to that entry. GTK's start sets the class from the program
  // name, so this comes after it.
  gdk_set_program_class(g_application_get_application_id(application));
  G_APPLICATION_CLASS(vk_application_parent_class)->startup(application);
}

static void vk_application_init(VkApplication*) {}

static void vk_application_class_init(VkApplicationClass* klass) {
  G_APPLICATION_CLASS(klass)->startup = vk_application_startup;
}

namespace vk::rahmen {

struct Desktop::Impl {
  Impl(std::string id, AssetServer assets) : app_id(std::move(id)), windows(app_id, std::move(assets), main) {}

  std::string app_id;
  GtkMainThread main;
  GioOpener opener;
  WebKitWindowHost windows;
  ApplicationCallbacks callbacks;
  bool set_up = false;

  static int on_command_line(GApplication* application, GApplicationCommandLine* line, gpointer data);
  static void on_shutdown(GApplication*, gpointer data) { static_cast<Impl*>(data)->windows.save_window_states(); }
};

int Desktop::Impl::on_command_line(GApplication* application, GApplicationCommandLine* line, gpointer data) {
  auto* impl = static_cast<Impl*>(data);
  gint count = 0;
  g_auto(GStrv) args = g_application_command_line_get_arguments(line, &count);
  std::vector<std::string> list(args, args + count);
  if (!g_application_command_line_get_is_remote(line) && !impl->set_up) {
    impl->set_up = true;
    Status status = impl->callbacks.setup ? impl->callbacks.setup(list) : erfolg();
    if (!status) fail_start(status.error());
    g_application_hold(application);  // windows hidden to the tray keep the program running
    return 0;
  }
  const char* cwd = g_application_command_line_get_cwd(line);
  if (impl->callbacks.second_instance) impl->callbacks.second_instance(list, cwd ? cwd : "");
  return 0;
}

Desktop::Desktop(std::string app_id, AssetServer assets)
    : impl_(std::make_unique<Impl>(std::move(app_id), std::move(assets))) {}

Desktop::~Desktop() = default;

MainThread& Desktop::main_thread() { return impl_->main; }
WindowHost& Desktop::windows() { return impl_->windows; }
Opener& Desktop::opener() { return impl_->opener; }

void Desktop::set_default_icon(std::string_view png) {
  g_autoptr(GInputStream) stream =
      g_memory_input_stream_new_from_data(png.data(), static_cast<gssize>(png.size()), nullptr);
  g_autoptr(GdkPixbuf) pixbuf = gdk_pixbuf_new_from_stream(stream, nullptr, nullptr);
  if (!pixbuf) return;  // no icon is no error
  gtk_window_set_default_icon(pixbuf);
}

int Desktop::run(int argc, char** argv, ApplicationCallbacks callbacks) {
  impl_->callbacks = std::move(callbacks);
  // The program name is the windows' instance name, beside their class (below).
  g_set_prgname(impl_->app_id.c_str());
  g_autoptr(GApplication) app =
      G_APPLICATION(g_object_new(vk_application_get_type(), "application-id", impl_->app_id.c_str(), "flags",
                                 G_APPLICATION_HANDLES_COMMAND_LINE, nullptr));
  impl_->main.attach(app);
  impl_->windows.set_application(GTK_APPLICATION(app));
  g_signal_connect(app, "command-line", G_CALLBACK(&Impl::on_command_line), impl_.get());
  g_signal_connect(app, "shutdown", G_CALLBACK(&Impl::on_shutdown), impl_.get());

  const int status = g_application_run(app, argc, argv);
  // Only the first process runs the setup; a later start ends with the status the first one answered.
  const bool primary = impl_->set_up;
  impl_->main.attach(nullptr);
  return primary ? impl_->main.exit_code() : status;
}

}  // namespace vk::rahmen
