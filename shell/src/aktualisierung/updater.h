#pragma once
// The inside of the update module: the operating-system facilities it needs as small interfaces (fakes in the
// tests), the release rules as free functions, and the state one process shares between its checks.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "aktualisierung/aktualisierung.h"
#include "rahmen/ergebnis.h"

namespace vk::rahmen {
class MainThread;
}

namespace vk::aktualisierung {

// --- Facilities -----------------------------------------------------------------------------------------------------

struct Fetch {
  std::string url;
  // Only URLs of this scheme are fetched, redirects included.
  std::string scheme;
  std::size_t max_bytes = 0;
  std::chrono::seconds time_limit{30};
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // The body of a successful (2xx) answer. Blocks the calling thread.
  [[nodiscard]] virtual rahmen::Ergebnis<std::string> get(const Fetch& fetch) = 0;
};

enum class DialogKind { information, warning };

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // Blocks until answered; true exactly when button 1 was chosen (closing the dialog counts as button 2).
  [[nodiscard]] virtual bool ask_question(DialogKind kind, const std::string& title, const std::string& message,
                                          const std::string& button1, const std::string& button2) = 0;
  // An information message with one button; blocks until it is closed.
  virtual void show_message(const std::string& title, const std::string& message, const std::string& ok) = 0;
};

class System {
 public:
  virtual ~System() = default;
  // The running executable's full path, or nothing when it cannot be found.
  [[nodiscard]] virtual std::optional<std::filesystem::path> executable() = 0;
  // Starts `executable` with `args` (program path first) in place of this process. The real one returns only on
  // failure; success is what a test's stand-in answers.
  [[nodiscard]] virtual rahmen::Status restart(const std::filesystem::path& executable, const std::vector<std::string>& args) = 0;
};

// The Linux facilities: libcurl, GtkMessageDialog through the main thread, /proc/self/exe and execve.
[[nodiscard]] std::unique_ptr<HttpClient> curl_http_client();
[[nodiscard]] std::unique_ptr<Dialogs> gtk_dialogs(rahmen::MainThread& main_thread);
[[nodiscard]] std::unique_ptr<System> posix_system();

// --- Release rules --------------------------------------------------------------------------------------------------

inline constexpr std::string_view manifest_path = "/desktop/linux/latest.json";
inline constexpr std::string_view platform_key = "linux-x86_64";

struct Release {
  std::string version;
  std::optional<std::string> notes;
  std::string url;
  std::string signature;  // base64 of the detached minisign signature file
};

[[nodiscard]] rahmen::Ergebnis<Release> parse_manifest(std::string_view text);

// -1, 0 or 1; nothing when either is not a version (digits separated by dots, an optional leading "v", an
// optional pre-release after "-" and build data after "+", compared as semantic versions).
[[nodiscard]] std::optional<int> compare_versions(std::string_view a, std::string_view b);

// Without Unicode white space at both ends.
[[nodiscard]] std::string trim_unicode_space(std::string_view text);

// 1.3.0 shows as 1.3; everything else as it is.
[[nodiscard]] std::string display_version(std::string_view version);

// Checks `data` against a minisign signature file (base64 of its text) and a public-key file (base64 of its two
// lines): algorithm, key id, the signature over the data and the global signature over the trusted comment. Gives
// the trusted comment, which the signer vouches for as much as for the data.
[[nodiscard]] bool valid_public_key(std::string_view public_key_b64);
[[nodiscard]] rahmen::Ergebnis<std::string> verify_minisign(std::string_view public_key_b64,
                                                            std::string_view signature_b64, std::string_view data);

// The release tooling signs with a trusted comment of tab-separated "name:value" fields that names the release:
// "product:veldaKorrin", "platform:linux-x86_64" and "version:<version>" (other fields, such as minisign's own
// timestamp, may stand beside them). The manifest's version is not signed, so a release is installed only when
// its signed product and platform are this program's, its signed version is exactly the offered one, and that
// is newer than the running version. The failure names the first field that does not hold.
[[nodiscard]] rahmen::Status check_signed_release(std::string_view trusted_comment, std::string_view product,
                                                  std::string_view offered, std::string_view running);

// The executable inside a downloaded zip: the one entry whose file name is `name`. Data that is not a zip is
// the executable itself.
[[nodiscard]] rahmen::Ergebnis<std::string> executable_from_download(std::string data, std::string_view name);

// Writes `bytes` to a new file in the folder of `executable` and renames it over `executable`; on any failure the
// new file is removed and the executable is untouched.
[[nodiscard]] rahmen::Status replace_executable(const std::filesystem::path& executable, std::string_view bytes);

// --- Shared state and checks ----------------------------------------------------------------------------------------

inline constexpr std::size_t manifest_limit = 1024 * 1024;
inline constexpr std::size_t download_limit = 512u * 1024 * 1024;

struct Facilities {
  HttpClient& http;
  Dialogs& dialogs;
  System& system;
};

class Updater {
 public:
  explicit Updater(Facilities facilities) : facilities(facilities) {}

  Facilities facilities;
  // Only the check that swaps this to true runs; the others answer busy.
  std::atomic<bool> check_running{false};
  // Threads of this updater still running (the tests wait for them).
  std::atomic<int> threads{0};

  [[nodiscard]] std::optional<std::string> declined() const;
  void decline(std::string version);

 private:
  mutable std::mutex declined_lock_;
  std::optional<std::string> declined_version_;  // guarded by declined_lock_; never stored on disk
};

// The process's one updater over libcurl, the application's update dialogs and the POSIX system, built on first use.
[[nodiscard]] Updater& process_updater(Aktualisierung& updates);

using StatusReply = std::function<void(UpdateStatus)>;

// One whole check, dialogs and installation included, on the calling thread (a thread of its own).
void run_update_check(Aktualisierung& updates, Updater& updater, bool interactive, StatusReply reply);

// Starts `body` on a detached thread counted in `updater.threads`; a thread that cannot start is fatal.
void start_thread(Updater& updater, std::function<void()> body);

void check_from_menu(Aktualisierung& updates, Updater& updater);
[[nodiscard]] rahmen::Task<std::string> check_for_updates(Aktualisierung& updates, Updater& updater);

// Download, verification and replacement of the executable; the restart is the caller's.
[[nodiscard]] rahmen::Status install_release(Aktualisierung& updates, Updater& updater, const Release& release);

}  // namespace vk::aktualisierung
