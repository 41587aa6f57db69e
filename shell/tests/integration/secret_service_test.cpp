// The secure store against a real Secret Service: gnome-keyring on a private session bus in a temporary home,
// driven through a helper process per command, so that what one process wrote another one reads.

#include <fcntl.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "build_settings.h"

extern char** environ;

namespace vk::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* secrets_name = "org.freedesktop.secrets";
constexpr const char* secrets_path = "/org/freedesktop/secrets";
constexpr const char* service_interface = "org.freedesktop.Secret.Service";

struct Spawned {
  pid_t pid = -1;
  int input = -1;            // write end of the child's stdin, or -1
  std::vector<int> outputs;  // read ends of the child's fds 1, 2, 3 … as asked
};

// Starts `argv` with `env`; the child's stdin is a pipe when `with_input`, and each fd in `captured` a pipe.
// Everything else goes to /dev/null.
Spawned spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, bool with_input,
              const std::vector<int>& captured) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  Spawned child;
  std::vector<int> close_after;
  if (with_input) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    child.input = fds[1];
    close_after.push_back(fds[0]);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  for (int target : {1, 2}) {
    if (std::ranges::find(captured, target) == captured.end()) {
      posix_spawn_file_actions_addopen(&actions, target, "/dev/null", O_WRONLY, 0);
    }
  }
  for (int target : captured) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_adddup2(&actions, fds[1], target);
    child.outputs.push_back(fds[0]);
    close_after.push_back(fds[1]);
  }
  std::vector<char*> args, envp;
  std::vector<std::string> arg_copy = argv, env_copy = env;
  for (auto& a : arg_copy) args.push_back(a.data());
  args.push_back(nullptr);
  for (auto& e : env_copy) envp.push_back(e.data());
  envp.push_back(nullptr);
  const int failed = ::posix_spawnp(&child.pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  for (int fd : close_after) ::close(fd);
  if (failed != 0) throw std::runtime_error("cannot start " + argv[0]);
  return child;
}

// Reads every captured pipe to its end, then reaps the child; a child still busy at `deadline` is killed.
std::vector<std::string> collect(Spawned& child, Clock::time_point deadline) {
  std::vector<std::string> texts(child.outputs.size());
  std::vector<pollfd> open;
  for (int fd : child.outputs) open.push_back({fd, POLLIN, 0});
  while (std::ranges::any_of(open, [](const pollfd& p) { return p.fd >= 0; })) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    if (::poll(open.data(), open.size(), static_cast<int>(left)) <= 0) continue;
    for (std::size_t i = 0; i < open.size(); ++i) {
      if (open[i].fd < 0 || open[i].revents == 0) continue;
      char buffer[8192];
      const ssize_t got = ::read(open[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        texts[i].append(buffer, static_cast<std::size_t>(got));
      } else {
        ::close(open[i].fd);
        open[i].fd = -1;
      }
    }
  }
  bool late = false;
  for (auto& p : open) {
    if (p.fd >= 0) {
      ::close(p.fd);
      late = true;
    }
  }
  if (late) ::kill(child.pid, SIGKILL);
  int status = 0;
  ::waitpid(child.pid, &status, 0);
  return texts;
}

// A reader that went away makes the write fail instead of raising SIGPIPE (the thread blocks it).
void write_all(int fd, std::string_view bytes) {
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote <= 0) break;
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
}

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

  explicit KeyringSession(Keyring keyring) {
    char pattern[] = "/tmp/vk-keyring-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
    root_ = pattern;
    try {
      start(keyring);
    } catch (...) {
      stop();
      throw;
    }
  }

  ~KeyringSession() { stop(); }

  KeyringSession(const KeyringSession&) = delete;
  KeyringSession& operator=(const KeyringSession&) = delete;

  const std::filesystem::path& root() const { return root_; }

  std::vector<std::string> environment() const {
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
      std::string entry(*e);
      const auto eq = entry.find('=');
      if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    vars["HOME"] = (root_ / "home").string();
    vars["XDG_CONFIG_HOME"] = (root_ / "config").string();
    vars["XDG_DATA_HOME"] = (root_ / "data").string();
    vars["XDG_CACHE_HOME"] = (root_ / "cache").string();
    vars["XDG_RUNTIME_DIR"] = (root_ / "run").string();
    vars["DBUS_SESSION_BUS_ADDRESS"] = address_;
    std::vector<std::string> out;
    for (const auto& [k, v] : vars) out.push_back(k + "=" + v);
    return out;
  }

  // Locks the default collection, as a screen lock or the user would.
  void lock() {
    const char* paths[] = {collection_.c_str()};
    GVariant* reply = call(secrets_path, service_interface, "Lock",
                           g_variant_new("(@ao)", g_variant_new_objv(paths, 1)));
    if (!reply) throw std::runtime_error("cannot lock the keyring");
    g_variant_unref(reply);
  }

  // How many items of the secure store the keyring holds, locked or not.
  std::size_t stored_items() {
    GVariantBuilder attributes;
    g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
    const std::string schema = std::string(build_settings::app_id) + ".Credential";
    g_variant_builder_add(&attributes, "{ss}", "xdg:schema", schema.c_str());
    GVariant* reply = call(secrets_path, service_interface, "SearchItems", g_variant_new("(a{ss})", &attributes));
    if (!reply) return static_cast<std::size_t>(-1);
    GVariant* unlocked = g_variant_get_child_value(reply, 0);
    GVariant* locked = g_variant_get_child_value(reply, 1);
    const std::size_t count = g_variant_n_children(unlocked) + g_variant_n_children(locked);
    g_variant_unref(unlocked);
    g_variant_unref(locked);
    g_variant_unref(reply);
    return count;
  }

 private:
  void start(Keyring keyring) {
    for (const char* dir : {"home", "config", "data", "cache", "run"}) std::filesystem::create_directories(root_ / dir);
    std::filesystem::permissions(root_ / "run", std::filesystem::perms::owner_all);
    start_bus();
    if (keyring == Keyring::absent) return;
    start_keyring(keyring != Keyring::empty);
    if (keyring == Keyring::empty) return;
    const auto collection = wait_for_default_collection();
    if (!collection) throw std::runtime_error("the keyring daemon made no default collection");
    collection_ = *collection;
    if (keyring == Keyring::locked) lock();
    if (keyring == Keyring::stopped) ::kill(keyring_pid_, SIGSTOP);
  }

  void stop() {
    if (connection_) g_object_unref(connection_);
    connection_ = nullptr;
    for (pid_t* pid : {&keyring_pid_, &bus_pid_}) {
      if (*pid <= 0) continue;
      ::kill(*pid, SIGKILL);
      int status = 0;
      ::waitpid(*pid, &status, 0);
      *pid = -1;
    }
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  void start_bus() {
    const auto config = root_ / "bus.conf";
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig><type>session</type><listen>unix:path="
                          << (root_ / "bus").string()
                          << "</listen><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                             "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
    auto bus = spawn({"dbus-daemon", "--config-file=" + config.string(), "--nofork", "--print-address=1"},
                     environment(), false, {1});
    bus_pid_ = bus.pid;
    // The address is the first line the daemon prints; the pipe stays open while it runs.
    std::string line;
    pollfd p{bus.outputs[0], POLLIN, 0};
    const auto deadline = Clock::now() + 10s;
    while (line.find('\n') == std::string::npos && Clock::now() < deadline) {
      if (::poll(&p, 1, 100) <= 0) continue;
      char buffer[512];
      const ssize_t got = ::read(p.fd, buffer, sizeof buffer);
      if (got <= 0) break;
      line.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(p.fd);
    if (line.find('\n') == std::string::npos) throw std::runtime_error("the session bus did not start");
    address_ = line.substr(0, line.find('\n'));
    GError* error = nullptr;
    connection_ = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!connection_) throw std::runtime_error("cannot reach the session bus");
  }

  void start_keyring(bool unlock) {
    std::vector<std::string> argv{"gnome-keyring-daemon", "--foreground", "--components=secrets"};
    if (unlock) argv.push_back("--unlock");
    auto daemon = spawn(argv, environment(), true, {});
    keyring_pid_ = daemon.pid;
    // With --unlock the password comes on stdin; a new home gets a login keyring with it.
    if (unlock) write_all(daemon.input, "vk-test-password");
    ::close(daemon.input);
    const auto deadline = Clock::now() + 10s;
    while (Clock::now() < deadline) {
      GVariant* reply = g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                    "org.freedesktop.DBus", "NameHasOwner",
                                                    g_variant_new("(s)", secrets_name), G_VARIANT_TYPE("(b)"),
                                                    G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
      gboolean owned = false;
      if (reply) {
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
      }
      if (owned) return;
      std::this_thread::sleep_for(50ms);
    }
    throw std::runtime_error("the keyring daemon did not come up");
  }

  std::optional<std::string> wait_for_default_collection() {
    const auto deadline = Clock::now() + 10s;
    while (Clock::now() < deadline) {
      GVariant* reply = call(secrets_path, service_interface, "ReadAlias", g_variant_new("(s)", "default"));
      if (reply) {
        const gchar* path = nullptr;
        g_variant_get(reply, "(&o)", &path);
        std::string found(path);
        g_variant_unref(reply);
        if (found != "/") return found;
      }
      std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
  }

  GVariant* call(const char* path, const char* interface, const char* method, GVariant* parameters) {
    return g_dbus_connection_call_sync(connection_, secrets_name, path, interface, method, parameters, nullptr,
                                       G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr, nullptr);
  }

  std::filesystem::path root_;
  std::string address_;
  std::string collection_;
  pid_t bus_pid_ = -1;
  pid_t keyring_pid_ = -1;
  GDBusConnection* connection_ = nullptr;
};

using Keyring = KeyringSession::Keyring;

struct HelperRun {
  std::string answer;  // the helper's line: "ok", "null", "value", "error …"
  std::string value;   // what a get handed over on fd 3
  std::string out, err;
  std::chrono::milliseconds took{};
};

// One command in a process of its own.
HelperRun run(const KeyringSession& session, const std::string& command, const std::string& key,
        std::string_view input = {}) {
  const auto started = Clock::now();
  auto child = spawn({VK_SECRET_STORE_HELPER, command, key}, session.environment(), true, {1, 2, 3});
  std::thread feeder([fd = child.input, bytes = std::string(input)] {
    write_all(fd, bytes);
    ::close(fd);
  });
  auto texts = collect(child, started + 60s);
  feeder.join();
  HelperRun result;
  result.out = texts[0];
  result.err = texts[1];
  result.value = texts[2];
  result.answer = result.out.substr(0, result.out.find('\n'));
  result.took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
  return result;
}

// What a get in another process finds: the value, "null" or "error …".
std::string read_back(const KeyringSession& session, const std::string& key) {
  const auto got = run(session, "get", key);
  return got.answer == "value" ? got.value : got.answer;
}

// Text made of numbered chunks, so that any chunk of it can be searched for; `wide` mixes in multi-byte letters.
std::string value_of(std::size_t bytes, const std::string& tag, bool wide = false) {
  std::string out;
  for (int i = 0; out.size() < bytes; ++i) {
    out += "<" + tag + "-" + std::to_string(i) + (wide ? "-\u00e4\u20ac\U0001F600" : "") + ">";
  }
  while (out.size() > bytes) out.pop_back();
  // Never end inside a character.
  while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0x80)) out.pop_back();
  return out;
}

TEST(SecretService, ValuesRoundTripBetweenProcesses) {
  KeyringSession session(Keyring::unlocked);
  const struct {
    std::string why;
    std::string value;
    std::size_t items;  // head plus parts
  } rows[] = {
      {"the empty text", "", 1},
      {"short text", "kurz: \u00e4\u00f6\u00fc \u20ac", 1},
      {"2,048 bytes, whole", value_of(2048, "a"), 1},
      {"2,049 bytes with a character across the cut", std::string(2047, 'x') + "\u00e9", 3},
      {"a split value of mixed characters", value_of(20000, "b", true), 11},
      {"the largest value", std::string(65536, 'z'), 33},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.why);
    const auto set = run(session, "set", "tokens", row.value);
    ASSERT_EQ(set.answer, "ok") << set.err;
    EXPECT_EQ(session.stored_items(), row.items);
    EXPECT_EQ(read_back(session, "tokens"), row.value);
  }
  EXPECT_EQ(read_back(session, "never-written"), "null");
}

TEST(SecretService, RewritesAndRemoveLeaveNoParts) {
  KeyringSession session(Keyring::unlocked);
  ASSERT_EQ(run(session, "set", "tokens", value_of(5000, "a")).answer, "ok");
  ASSERT_EQ(run(session, "set", "other", "bleibt").answer, "ok");
  EXPECT_EQ(session.stored_items(), 5u);
  ASSERT_EQ(run(session, "set", "tokens", value_of(3000, "b")).answer, "ok");
  EXPECT_EQ(session.stored_items(), 4u);
  EXPECT_EQ(read_back(session, "tokens"), value_of(3000, "b"));
  ASSERT_EQ(run(session, "set", "tokens", "kurz").answer, "ok");
  EXPECT_EQ(session.stored_items(), 2u);
  EXPECT_EQ(read_back(session, "tokens"), "kurz");

  ASSERT_EQ(run(session, "set", "tokens", value_of(9000, "c")).answer, "ok");
  EXPECT_EQ(run(session, "remove", "tokens").answer, "ok");
  EXPECT_EQ(session.stored_items(), 1u);
  EXPECT_EQ(read_back(session, "tokens"), "null");
  EXPECT_EQ(read_back(session, "other"), "bleibt");
  EXPECT_EQ(run(session, "remove", "tokens").answer, "ok") << "removing what is not there is no error";
}

TEST(SecretService, NothingOfAValueReachesFilesOrOutput) {
  KeyringSession session(Keyring::unlocked);
  const std::string short_value = value_of(1500, "geheim-kurz"), long_value = value_of(12000, "geheim-lang");
  std::vector<HelperRun> runs;
  runs.push_back(run(session, "set", "short", short_value));
  runs.push_back(run(session, "set", "long", long_value));
  runs.push_back(run(session, "get", "short"));
  runs.push_back(run(session, "get", "long"));
  ASSERT_EQ(runs[2].value, short_value);
  ASSERT_EQ(runs[3].value, long_value);

  // Fragments of either value, each long enough to be found only where the value went.
  std::vector<std::string> fragments;
  for (const auto* value : {&short_value, &long_value}) {
    for (std::size_t at = 0; at + 24 <= value->size(); at += 500) fragments.push_back(value->substr(at, 24));
  }
  for (const auto& r : runs) {
    EXPECT_EQ(r.out, r.answer + "\n") << "the helper prints its answer and nothing else";
    for (const auto& fragment : fragments) {
      EXPECT_EQ(r.out.find(fragment), std::string::npos) << "stdout holds " << fragment;
      EXPECT_EQ(r.err.find(fragment), std::string::npos) << "stderr holds " << fragment;
    }
  }
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(session.root())) {
    if (!entry.is_regular_file()) continue;
    ++files;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    for (const auto& fragment : fragments) {
      EXPECT_EQ(bytes.find(fragment), std::string::npos) << entry.path() << " holds " << fragment;
    }
  }
  EXPECT_GT(files, 0u) << "the keyring's own files are searched too";
}

TEST(SecretService, UnusableKeyringsAnswerKeychainWithinSeconds) {
  const struct {
    std::string why;
    Keyring keyring;
    std::chrono::milliseconds limit;
  } rows[] = {
      {"a locked keyring", Keyring::locked, 3s},
      {"no keyring at all", Keyring::empty, 3s},
      {"no Secret Service on the bus", Keyring::absent, 3s},
      // The store gives the service five seconds per command before it gives up.
      {"a keyring that does not answer", Keyring::stopped, 9s},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.why);
    KeyringSession session(row.keyring);
    for (const auto& [command, input] : std::vector<std::pair<std::string, std::string>>{
             {"get", ""}, {"set", "kurz"}, {"set", value_of(5000, "x")}, {"remove", ""}}) {
      const auto r = run(session, command, "tokens", input);
      EXPECT_EQ(r.answer, "error keychain") << command << ": " << r.err;
      EXPECT_LT(r.took, row.limit) << command << " took " << r.took.count() << " ms";
    }
  }
}

TEST(SecretService, ALockedKeyringRefusesEveryCommandAndKeepsItsItems) {
  KeyringSession session(Keyring::unlocked);
  ASSERT_EQ(run(session, "set", "tokens", value_of(5000, "a")).answer, "ok");
  session.lock();
  EXPECT_EQ(run(session, "get", "tokens").answer, "error keychain");
  EXPECT_EQ(run(session, "set", "tokens", "kurz").answer, "error keychain");
  EXPECT_EQ(run(session, "set", "tokens", value_of(3000, "b")).answer, "error keychain");
  EXPECT_EQ(run(session, "remove", "tokens").answer, "error keychain");
  EXPECT_EQ(session.stored_items(), 4u) << "nothing was written or deleted";
}

}  // namespace
}  // namespace vk::testing
