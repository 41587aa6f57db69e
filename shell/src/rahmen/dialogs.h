#pragma once
// The system's dialogs that commands open for the member.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vk::rahmen {

// Where the member chose to save, if anywhere.
struct SaveChoice {
  enum class Kind {
    cancelled,   // no place chosen
    local_file,  // `path` names a file of the local file system
    elsewhere,   // a place that is no local file (a remote location)
  };
  Kind kind = Kind::cancelled;
  std::string path;
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // Opens the system's save dialog proposing `name`, with the system's own title, folder and no filters; it asks
  // before replacing a file. Main thread; `done` runs once on the main thread when the member closes it.
  virtual void ask_save_location(std::string_view name, std::function<void(SaveChoice)> done) = 0;
};

// GtkFileChooserNative (the desktop portal's dialog where there is one).
[[nodiscard]] std::unique_ptr<Dialogs> gtk_dialogs();

}  // namespace vk::rahmen
