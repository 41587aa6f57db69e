#pragma once
// The program's URL scheme, registered for the current user at every start: a desktop entry
// "<app-id>.desktop" in the user's applications folder whose Exec runs this executable with the URL, made the
// default handler of "x-scheme-handler/" + scheme in the user's mimeapps.list.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vk::einstellungen {

// "x-scheme-handler/veldakorrin": the type whose default handler opens the program's links.
[[nodiscard]] std::string url_scheme_mime_type();

// One argument of an Exec line, quoted by the Desktop Entry rules: '%' doubled; in double quotes, with '"', '`', '$'
// and '\' escaped by a backslash, only when it holds a reserved character (or a control character, or is empty), so
// that no character of a path can change what runs. A plain path stays bare: launchers that take the Exec line's
// first word as it stands (xdg-open without a desktop environment it knows) find the program.
[[nodiscard]] std::string quote_exec_argument(std::string_view argument);

// The start of an Exec value that runs `executable`: its path, quoted where it must be. GIO looks for the program
// before it turns "%%" into "%", so it refuses an entry whose program path holds a "%": such a path is started
// through env, whose own path holds none. Nothing when the path is empty or not UTF-8 (a desktop entry cannot hold
// it), or when it holds "%" and "=" (env would take it for a variable to set).
[[nodiscard]] std::optional<std::string> exec_program(std::string_view executable);

// `exec_program` as earlier versions wrote it, the path always in quotes. Their autostart entries still run the
// program, so they still count as on.
[[nodiscard]] std::optional<std::string> earlier_exec_program(std::string_view executable);

// The Exec value that opens a URL of the scheme with `executable`; nothing where `exec_program` gives nothing.
[[nodiscard]] std::optional<std::string> scheme_exec(std::string_view executable);

// The folder of the icon theme that holds an icon of this PNG's size ("256x256"); nothing when the bytes are no PNG
// or the image is not square.
[[nodiscard]] std::optional<std::string> icon_size_folder(std::string_view png);

// Where the per-user registration lives.
struct SchemeDirs {
  std::string data_home;    // holds applications/<app-id>.desktop
  std::string config_home;  // holds mimeapps.list
};

// What the per-user registration holds now.
struct SchemeEntry {
  // False when the desktop entry exists but cannot be read; then it is left alone this time.
  bool readable = true;
  // The Exec value of the entry; nothing when there is no entry, it does not parse, or it has no Exec.
  std::optional<std::string> exec;
  // Its Icon value, likewise.
  std::optional<std::string> icon;
};

// The desktop files behind the registration.
class SchemeRegistry {
 public:
  virtual ~SchemeRegistry() = default;
  [[nodiscard]] virtual std::string desktop_id() const = 0;
  // The name of the program's icon in the user's icon theme, which is also the class of its windows: the
  // application identifier, as the desktop id without ".desktop".
  [[nodiscard]] virtual std::string icon_name() const = 0;
  [[nodiscard]] virtual SchemeEntry entry() = 0;
  // The first desktop id named as default handler of the scheme; nothing when none is or the list cannot be read.
  [[nodiscard]] virtual std::optional<std::string> default_handler() = 0;
  // Writes the whole entry with this Exec value, the icon's name and the windows' class; false when it cannot be
  // written.
  [[nodiscard]] virtual bool write_entry(std::string_view exec) = 0;
  // Makes the entry the scheme's default handler and keeps the list's other lines; false when it cannot.
  [[nodiscard]] virtual bool make_default() = 0;
  // The bytes of the icon installed in the theme folder `size` ("256x256"); nothing when there is none or it
  // cannot be read.
  [[nodiscard]] virtual std::optional<std::string> installed_icon(std::string_view size) = 0;
  // Installs the icon there, replacing the file whole; false when it cannot.
  [[nodiscard]] virtual bool install_icon(std::string_view size, std::string_view png) = 0;
};

enum class SchemeRegistration {
  untouched,  // entry, default and icon were right, or the entry could not be read, or the path is not known
  written,    // something was written
  failed,     // a write failed; what was written before it stays
  unusable,   // the executable's path cannot stand in an entry that starts it; nothing was written
};

// Checks the registration and writes what is missing or differs: the entry, the scheme's default handler, then the
// program's icon (`icon_png`, none when empty) in the user's icon theme. The entry counts as right only when its
// Exec is exactly the expected one (letter case and quoting included) and it names the icon; its other keys are not
// looked at.
[[nodiscard]] SchemeRegistration register_url_scheme(SchemeRegistry& registry,
                                                     const std::optional<std::string>& executable,
                                                     std::string_view icon_png);

// The setup step's registration: the running executable, the application identifier, its icon, the user's
// folders. A path that no entry can start is said on the standard error stream; other failures are not reported.
void register_url_scheme(std::string_view icon_png);

// Backend (GLib).
[[nodiscard]] std::unique_ptr<SchemeRegistry> desktop_scheme_registry(SchemeDirs dirs, std::string app_id);
// The user's data and config folders ($XDG_DATA_HOME, $XDG_CONFIG_HOME or their defaults).
[[nodiscard]] SchemeDirs user_scheme_dirs();
// The full path of the running executable; nothing when it cannot be determined or no longer exists there.
[[nodiscard]] std::optional<std::string> running_executable();

}  // namespace vk::einstellungen
