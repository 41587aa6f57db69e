#pragma once
// Windows with web views. Every member runs on the main thread only; a failing window operation is ignored by
// its callers, so operations report nothing. No window downloads anything: a response the view would save as a
// file is refused.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rahmen/command.h"
#include "rahmen/ergebnis.h"

namespace vk::rahmen {

// The local origin on which the shell serves the embedded web application.
inline constexpr std::string_view local_scheme = "vkapp";
inline constexpr std::string_view local_host = "localhost";
inline constexpr std::string_view local_origin = "vkapp://localhost";

enum class LoadEvent { started, finished };

// What started a navigation, as WebKit tells it.
enum class NavigationKind { link, form, back_forward, reload, other };

// WebKitGTK does not say which frame a navigation belongs to, so `allow_navigation` treats every frame alike; only
// the top frame's arrival at an address (`take_top_page`) is known to be the top frame's. A frame's arrival at a
// document of the local origin is refused in every window.
struct Navigation {
  std::string url;
  bool user_gesture = false;
  bool new_window = false;  // the page asked for a new window (target=_blank, window.open)
  NavigationKind kind = NavigationKind::other;
  bool redirect = false;
  // The window's own load: its first page, or one the shell sent it to (`navigate`). No page can start one.
  bool by_shell = false;
  // The address is the one the window shows with another fragment: a step within the shown document.
  bool same_document = false;
};

// Colours as "#rrggbb". Empty: the desktop theme's own.
struct WindowColours {
  std::string background;
  std::string text;  // of the shell's own text in the window's place (`show_text`)
  // The variant of the desktop's widgets that the page lets the toolkit draw (menus, select lists, date pickers)
  // and of its prefers-color-scheme, one for all windows: dark or light. None leaves it as it is.
  std::optional<bool> dark;
};

// The editing entries of a web view's context menu that the shell names in its own language.
enum class EditAction { cut, copy, paste, select_all };

struct WindowSpec {
  std::string label;
  std::string url;  // the first page
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool visible = true;
  // Runs in the top frame at document start, on pages of the local origin only. Empty: none.
  std::string init_script;
  // Register the command handler "vk" in this window's pages: in a script world of its own, where nothing runs but
  // `command_relay`, in the top frame at document start on pages of the local origin. Neither the page's scripts
  // nor any frame reach the handler; the relay passes on what the page's bridge script hands it.
  bool commands = false;
  std::string command_relay;
  // Owner window: the new window stays on top of it, centred on it.
  std::optional<std::string> owner;
  // An open window whose web process this window's pages share; none or a window that is gone: a process of its
  // own. Sharing spares starting a process and its memory; a crash of the process takes both pages.
  std::optional<std::string> process_of;
  // Asked before every navigation of every frame (redirects included); false cancels it.
  std::function<bool(const Navigation&)> allow_navigation;
  // Asked when the top frame arrives at an address: with the response of its page, or when its load fails (an
  // address of a scheme no web view loads, such as the program's own). True: the window takes the address, and the
  // page is not shown (nor an error page). Frames never reach it.
  std::function<bool(std::string_view url)> take_top_page;
  std::function<void(std::string_view url, LoadEvent)> on_load;
  // What the window shows where its page has drawn nothing yet: before the view maps and before the first frame.
  WindowColours colours;
  // The page's look, watched by the shell: `look_watch` runs in the shell's own script world, in the top frame at
  // document start, on pages of the local origin only, with a function `report`; each text it reports is handed to
  // `on_look`. No page script and no frame can report. Empty: not watched.
  std::string look_watch;
  std::function<void(std::string_view answer)> on_look;
  // The label of an editing entry, asked each time a context menu opens; an empty one keeps the toolkit's, which
  // follows the process's locale. None: every label is the toolkit's.
  std::function<std::string(EditAction)> edit_label;
};

// renderer_gone: the web process behind the window's page ended (a crash, say); the window shows nothing until it
// loads a page again.
enum class WindowEvent { close_requested, destroyed, focused, unfocused, renderer_gone };

struct WindowEventInfo {
  std::string label;
  WindowEvent event;
};

class WindowHost {
 public:
  virtual ~WindowHost() = default;

  [[nodiscard]] virtual Status build(const WindowSpec& spec) = 0;
  [[nodiscard]] virtual bool exists(std::string_view label) const = 0;
  [[nodiscard]] virtual std::vector<std::string> labels() const = 0;
  [[nodiscard]] virtual bool is_visible(std::string_view label) const = 0;
  [[nodiscard]] virtual std::optional<std::string> current_uri(std::string_view label) const = 0;
  // The first page the window was built with.
  [[nodiscard]] virtual std::optional<std::string> start_uri(std::string_view label) const = 0;

  virtual void show(std::string_view label) = 0;
  virtual void hide(std::string_view label) = 0;
  virtual void minimise(std::string_view label) = 0;
  virtual void unminimise(std::string_view label) = 0;
  virtual void focus(std::string_view label) = 0;
  virtual void destroy(std::string_view label) = 0;
  virtual void set_title(std::string_view label, std::string_view title) = 0;
  virtual void eval_script(std::string_view label, std::string_view script) = 0;
  virtual void navigate(std::string_view label, std::string_view url) = 0;
  // Replaces the page by a plain text of the shell's own, without script.
  virtual void show_text(std::string_view label, std::string_view text) = 0;
  virtual void set_colours(std::string_view label, const WindowColours& colours) = 0;
  // Whether the desktop asked for dark colours when the program started, before any window set a variant.
  [[nodiscard]] virtual bool desktop_prefers_dark() const = 0;

  // Commands of every window built with `commands`.
  virtual void set_command_handler(CommandHandler handler) = 0;
  // Every event of every window. For close_requested, answering true keeps the window open.
  virtual void set_event_handler(std::function<bool(const WindowEventInfo&)> handler) = 0;
};

}  // namespace vk::rahmen
