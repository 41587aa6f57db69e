/*
 * Runs child processes for the integration tests and builds a private session bus with its own
 * keyring daemon in a temporary directory. spawn wires the child's stdin and chosen fds to pipes,
 * collect drains those pipes until a deadline and then reaps the child, and write_all feeds the
 * input. KeyringSession creates the directory tree, starts the bus daemon, reads its address and
 * connects. It then optionally starts the keyring daemon and brings it to the requested state;
 * every Secret Service request goes through call on that one connection. run launches the store
 * helper in that environment and splits its three outputs into a HelperRun.
 */
#include "integration/keyring.h"
#include "integration/program.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <stdexcept>
#include <thread>

#include "build_settings.h"

extern char** environ;

namespace vk::testing {

using namespace std::chrono_literals;

namespace {

// Bus name that call sends every request to, and whose ownership service_on_bus checks.
constexpr const char* secrets_name = "org.freedesktop.secrets";
constexpr const char* secrets_path = "/org/freedesktop/secrets";
constexpr const char* service_interface = "org.freedesktop.Secret.Service";

}  // namespace

// Each pipe is made close-on-exec so the parent's ends vanish in the child at exec, while the dup2
// action gives the child its own copy on the target fd. The child's ends are closed in the parent
// right after spawning, so a reader sees end of file once the child has exited.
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
    // Without input the child reads /dev/null, so a read of stdin ends at once instead of using
    // the test's own stdin.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  // An uncaptured stdout or stderr is silenced; for captured {1, 2, 3} neither is, and fd 3 gets
  // its pipe in the next loop.
  for (int target : {1, 2}) {
    if (std::ranges::find(captured, target) == captured.end()) {
      posix_spawn_file_actions_addopen(&actions, target, "/dev/null", O_WRONLY, 0);
    }
  }
  // Read ends are pushed in the order of captured, so for {1, 2, 3} outputs[2] reads the child's
  // fd 3.
  for (int target : captured) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_adddup2(&actions, fds[1], target);
    child.outputs.push_back(fds[0]);
    close_after.push_back(fds[1]);
  }
  std::vector<char*> args, envp;
  // posix_spawnp takes non-const char* arrays, so the strings are copied into locals that outlive
  // the call.
  std::vector<std::string> arg_copy = argv, env_copy = env;
  for (auto& a : arg_copy) args.push_back(a.data());
  args.push_back(nullptr);
  for (auto& e : env_copy) envp.push_back(e.data());
  envp.push_back(nullptr);
  // posix_spawnp searches PATH for argv[0] and returns an error number; the file actions are
  // destroyed and the child's pipe ends closed whether or not it succeeded.
  const int failed = ::posix_spawnp(&child.pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  for (int fd : close_after) ::close(fd);
  if (failed != 0) throw std::runtime_error("cannot start " + argv[0]);
  return child;
}

// texts[i] collects the bytes of outputs[i]. A pipe is closed and its entry set to -1 on end of
// file or a read error, and poll skips negative fds. The loop ends when every pipe is closed or
// the deadline passes.
std::vector<std::string> collect(Spawned& child, Clock::time_point deadline) {
  std::vector<std::string> texts(child.outputs.size());
  std::vector<pollfd> open;
  for (int fd : child.outputs) open.push_back({fd, POLLIN, 0});
  while (std::ranges::any_of(open, [](const pollfd& p) { return p.fd >= 0; })) {
    // The time left is recomputed each round so a poll never waits past the deadline; with 1500 ms
    // left, poll gets a 1500 ms timeout.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    // A timeout or an interrupted poll loops back to check the deadline again.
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
  // A pipe still open at the deadline means the child may still be running, so it gets SIGKILL
  // before the blocking waitpid.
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

// SIGPIPE stays blocked for the calling thread after return, so writing to a pipe whose reader is
// gone fails with EPIPE instead of ending the test process. Writing stops at the first failed or
// zero-length write, and the rest is dropped without an error.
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

// mkdtemp fills in the XXXXXX in place, so pattern then names the created directory. If start
// throws, stop kills whatever was started and removes the directory before rethrowing, since no
// destructor runs after a constructor throws.
KeyringSession::KeyringSession(Keyring keyring) {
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

KeyringSession::~KeyringSession() { stop(); }

// Starts from the test process's environment and points home, the XDG directories and the session
// bus into this session, so every child uses the temporary tree and the private bus. While
// start_bus launches the bus daemon, address_ is still empty.
std::vector<std::string> KeyringSession::environment() const {
  auto vars = current_environment();
  vars["HOME"] = (root_ / "home").string();
  vars["XDG_CONFIG_HOME"] = (root_ / "config").string();
  vars["XDG_DATA_HOME"] = (root_ / "data").string();
  vars["XDG_CACHE_HOME"] = (root_ / "cache").string();
  vars["XDG_RUNTIME_DIR"] = (root_ / "run").string();
  vars["DBUS_SESSION_BUS_ADDRESS"] = address_;
  return environment_list(vars);
}

// Locks only the default collection that start found. The floating parameter tuple is consumed by
// the call, so only the reply needs an unref.
void KeyringSession::lock() {
  const char* paths[] = {collection_.c_str()};
  GVariant* reply =
      call(secrets_path, service_interface, "Lock", g_variant_new("(@ao)", g_variant_new_objv(paths, 1)));
  if (!reply) throw std::runtime_error("cannot lock the keyring");
  g_variant_unref(reply);
}

// Searches for items whose xdg:schema is the app id followed by .Credential. The reply holds two
// object-path arrays, unlocked and locked, and their lengths are added. A failed call yields the
// largest size_t instead of throwing.
std::size_t KeyringSession::stored_items() {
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

// Stops at the step the requested state needs. absent has no daemon; empty has a daemon started
// without --unlock, so it has no login keyring. The other three wait for the default collection;
// locked then locks it, and stopped freezes the daemon with SIGSTOP so it keeps its name but
// answers nothing.
void KeyringSession::start(Keyring keyring) {
  for (const char* dir : {"home", "config", "data", "cache", "run"}) std::filesystem::create_directories(root_ / dir);
  // Sets 0700 on the runtime directory, as the XDG base directory rules require for
  // XDG_RUNTIME_DIR.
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

// Works after a partial start and when run twice: the connection and each pid are cleared after
// use, and a pid still at -1 is skipped. The keyring daemon is killed before the bus, and each is
// reaped; SIGKILL also ends a daemon frozen by SIGSTOP. Errors from removing the directory are
// ignored.
void KeyringSession::stop() {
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

// The configuration listens on a socket inside the temporary directory and allows every send, any
// name ownership and eavesdropping.
void KeyringSession::start_bus() {
  const auto config = root_ / "bus.conf";
  std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig><type>session</type><listen>unix:path="
                        << (root_ / "bus").string()
                        << "</listen><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                           "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
  // Only stdout is captured, where --print-address=1 sends the address; stdin and stderr go to
  // /dev/null.
  auto bus = spawn({"dbus-daemon", "--config-file=" + config.string(), "--nofork", "--print-address=1"},
                   environment(), false, {1});
  bus_pid_ = bus.pid;
  // The address is the first line the daemon prints; the pipe stays open while it runs.
  std::string line;
  // Reads until the first newline, for at most 10 seconds in 100 ms polls; a read of zero or an
  // error ends the wait early.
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
  // bus_pid_ is already set, so the stop in the constructor's catch kills the daemon.
  if (line.find('\n') == std::string::npos) throw std::runtime_error("the session bus did not start");
  address_ = line.substr(0, line.find('\n'));
  GError* error = nullptr;
  // MESSAGE_BUS_CONNECTION performs the bus handshake after authentication. The connection serves
  // every later call and is released in stop.
  connection_ = g_dbus_connection_new_for_address_sync(
      address_.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (!connection_) throw std::runtime_error("cannot reach the session bus");
}

// Starts the keyring daemon with only its secrets component and the foreground flag, then polls
// the bus every 50 ms for up to 10 seconds until the Secret Service name has an owner.
void KeyringSession::start_keyring(bool unlock) {
  std::vector<std::string> argv{"gnome-keyring-daemon", "--foreground", "--components=secrets"};
  if (unlock) argv.push_back("--unlock");
  auto daemon = spawn(argv, environment(), true, {});
  keyring_pid_ = daemon.pid;
  // With --unlock the password comes on stdin; a new home gets a login keyring with it.
  if (unlock) write_all(daemon.input, "vk-test-password");
  ::close(daemon.input);
  const auto deadline = Clock::now() + 10s;
  while (Clock::now() < deadline) {
    if (service_on_bus()) return;
    std::this_thread::sleep_for(50ms);
  }
  // keyring_pid_ is still set here, so the session's stop kills the daemon.
  throw std::runtime_error("the keyring daemon did not come up");
}

// Asks the bus daemon whether anyone owns the Secret Service name, with a 2 second timeout; a
// failed call counts as not owned.
bool KeyringSession::service_on_bus() {
  GVariant* reply = g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner",
                                                g_variant_new("(s)", secrets_name), G_VARIANT_TYPE("(b)"),
                                                G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  gboolean owned = false;
  if (reply) {
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
  }
  return owned;
}

// Uses SIGTERM, unlike the SIGKILL in stop, and reaps the daemon. The loop then waits up to 10
// seconds for the name to be released, because an old owner still holding it would let
// start_keyring's check pass before the new daemon is up.
void KeyringSession::restart_unlocked() {
  if (keyring_pid_ > 0) {
    ::kill(keyring_pid_, SIGTERM);
    int status = 0;
    ::waitpid(keyring_pid_, &status, 0);
    keyring_pid_ = -1;
  }
  // The bus lets the name go once it notices the daemon's end.
  for (const auto deadline = Clock::now() + 10s; service_on_bus() && Clock::now() < deadline;) {
    std::this_thread::sleep_for(50ms);
  }
  start_keyring(true);
  const auto collection = wait_for_default_collection();
  if (!collection) throw std::runtime_error("the restarted keyring daemon has no default collection");
  collection_ = *collection;
}

// Polls ReadAlias for the default alias every 50 ms for up to 10 seconds. The path / means no
// collection has that alias yet, so only another path ends the wait; failed calls also retry. path
// points into the reply, so it is copied before the unref.
std::optional<std::string> KeyringSession::wait_for_default_collection() {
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

// Synchronous call to the Secret Service name with a 5 second timeout and no expected reply type.
// NO_AUTO_START keeps the bus from activating a service, so with no daemon or a stopped one the
// call fails or times out and returns null.
GVariant* KeyringSession::call(const char* path, const char* interface, const char* method, GVariant* parameters) {
  return g_dbus_connection_call_sync(connection_, secrets_name, path, interface, method, parameters, nullptr,
                                     G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr, nullptr);
}

// Captures fds 1, 2 and 3 in that order, so texts[0], [1] and [2] are stdout, stderr and fd 3. The
// input is written on its own thread, which closes the helper's stdin when done, so collect can
// drain the outputs at the same time.
HelperRun run(const KeyringSession& session, const std::string& command, const std::string& key,
              std::string_view input) {
  const auto started = Clock::now();
  auto child = spawn({VK_SECRET_STORE_HELPER, command, key}, session.environment(), true, {1, 2, 3});
  std::thread feeder([fd = child.input, bytes = std::string(input)] {
    write_all(fd, bytes);
    ::close(fd);
  });
  // The 60 second deadline counts from before the spawn, and took also covers the wait for the
  // helper to exit.
  auto texts = collect(child, started + 60s);
  feeder.join();
  HelperRun result;
  result.out = texts[0];
  result.err = texts[1];
  result.value = texts[2];
  // With no newline, find returns npos and substr takes the whole text, so "ok" gives "ok".
  result.answer = result.out.substr(0, result.out.find('\n'));
  result.took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
  return result;
}

// When the answer line is value, the payload comes from fd 3; otherwise the answer itself is
// returned, such as null or an error line.
std::string read_back(const KeyringSession& session, const std::string& key) {
  const auto got = run(session, "get", key);
  return got.answer == "value" ? got.value : got.answer;
}

}  // namespace vk::testing
