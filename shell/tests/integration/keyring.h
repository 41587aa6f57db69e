#pragma once
// A private session bus with a gnome-keyring of its own in a temporary home, the child processes the tests start
// around it, and the secure-store helper that reads and writes the keyring from a process of its own.

#include <gio/gio.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vk::testing {

using Clock = std::chrono::steady_clock;

struct Spawned {
  pid_t pid = -1;
  int input = -1;            // write end of the child's stdin, or -1
  std::vector<int> outputs;  // read ends of the child's fds 1, 2, 3 … as asked
};

// Starts `argv` (looked up in PATH) with `env`; the child's stdin is a pipe when `with_input`, and each fd in
// `captured` a pipe. Everything else goes to /dev/null.
Spawned spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, bool with_input,
              const std::vector<int>& captured);

// Reads every captured pipe to its end, then reaps the child; a child still busy at `deadline` is killed.
std::vector<std::string> collect(Spawned& child, Clock::time_point deadline);

// A reader that went away makes the write fail instead of raising SIGPIPE (the thread blocks it).
void write_all(int fd, std::string_view bytes);

// A session bus of our own with nothing to activate, and on it a gnome-keyring of our own, in a temporary home.
class KeyringSession {
 public:
  enum class Keyring {
    unlocked,  // a login keyring, unlocked with the test password: the default collection
    locked,    // the same, locked again
    stopped,   // the same, its daemon stopped: calls go unanswered
    empty,     // a daemon without any keyring, so without a default collection
    absent,    // no Secret Service on the bus
  };

  explicit KeyringSession(Keyring keyring);
  ~KeyringSession();

  KeyringSession(const KeyringSession&) = delete;
  KeyringSession& operator=(const KeyringSession&) = delete;

  const std::filesystem::path& root() const { return root_; }
  // The address of the private bus, for DBUS_SESSION_BUS_ADDRESS.
  const std::string& bus_address() const { return address_; }
  // The environment of a process of this session: its home, XDG folders and bus.
  std::vector<std::string> environment() const;

  // Locks the default collection, as a screen lock or the user would.
  void lock();
  // Stops the keyring daemon and starts it again unlocked with the test password, as a new desktop session would;
  // what the keyring held stays.
  void restart_unlocked();
  // How many items of the secure store the keyring holds, locked or not.
  std::size_t stored_items();

 private:
  void start(Keyring keyring);
  void stop();
  void start_bus();
  void start_keyring(bool unlock);
  [[nodiscard]] bool service_on_bus();
  std::optional<std::string> wait_for_default_collection();
  GVariant* call(const char* path, const char* interface, const char* method, GVariant* parameters);

  std::filesystem::path root_;
  std::string address_;
  std::string collection_;
  pid_t bus_pid_ = -1;
  pid_t keyring_pid_ = -1;
  GDBusConnection* connection_ = nullptr;
};

struct HelperRun {
  std::string answer;  // the helper's line: "ok", "null", "value", "error …"
  std::string value;   // what a get handed over on fd 3
  std::string out, err;
  std::chrono::milliseconds took{};
};

// One secure-store command (get, set, remove) in a process of its own on the session's bus.
HelperRun run(const KeyringSession& session, const std::string& command, const std::string& key,
              std::string_view input = {});

// What a get in another process finds: the value, "null" or "error …".
std::string read_back(const KeyringSession& session, const std::string& key);

}  // namespace vk::testing
