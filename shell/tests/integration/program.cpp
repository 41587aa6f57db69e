/*
 * Provides the helpers the integration tests share: a loopback HTTP listener on the API port, a
 * temporary home for the program, and a handle on the spawned program. ProbeServer accepts one
 * connection at a time on its own thread, answers it from the prefix answers or a default page,
 * and queues each POST /probe body for next_body, which waits on a condition variable under the
 * same mutex. Sandbox creates the temporary folders, builds the child's environment so every XDG
 * path and the probe file point into them, and polls the probe file. Program starts VK_PROGRAM
 * with that environment and reaps it, ending it on destruction.
 */
#include "integration/program.h"

#include <fcntl.h>
#include <glib.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace vk::testing {

namespace {

int api_port() {
  const std::string origin = VK_TEST_APP_ORIGIN;
  return std::stoi(origin.substr(origin.rfind(':') + 1));
}

}  // namespace

ProbeServer::ProbeServer() {
  // SOCK_CLOEXEC keeps the listening socket out of the spawned program, which would otherwise
  // inherit it.
  socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int yes = 1;
  ::setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(api_port()));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(socket_, 16) != 0) {
    throw std::runtime_error("cannot listen on the API port " + std::to_string(api_port()));
  }
  // The thread starts only after listen succeeded, so a throw above leaves no thread to join.
  thread_ = std::thread([this] { serve(); });
}

// shutdown wakes the accept blocked in serve; it then fails, serve returns, and join can finish.
ProbeServer::~ProbeServer() {
  {
    std::lock_guard hold(lock_);
    stopping_ = true;
  }
  ::shutdown(socket_, SHUT_RDWR);
  ::close(socket_);
  thread_.join();
}

void ProbeServer::serve() {
  for (;;) {
    // Any failure, including the one caused by shutdown in the destructor, ends the thread.
    const int client = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    std::string request;
    char buffer[8192];
    std::size_t header_end = std::string::npos;
    std::size_t length = 0;
    // Reads until the peer closes or the headers plus Content-Length bytes have arrived: headers
    // ending at offset 124 with "Content-Length: 30" stop once 154 bytes are in; without the
    // header the request ends at the blank line.
    for (;;) {
      const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      request.append(buffer, static_cast<std::size_t>(got));
      // The search runs only until the end of the headers is found; header_end then points past
      // the blank line.
      if (header_end == std::string::npos && (header_end = request.find("\r\n\r\n")) != std::string::npos) {
        header_end += 4;
        std::string lower = request.substr(0, header_end);
        // A lowercased copy finds the header whatever its case; stoul skips the blank after the
        // colon.
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (auto at = lower.find("content-length:"); at != std::string::npos) {
          // 15 is the length of "content-length:".
          length = std::stoul(lower.substr(at + 15));
        }
      }
      if (header_end != std::string::npos && request.size() >= header_end + length) break;
    }
    std::string target;
    // The target lies between the first space and the next blank or line break: "GET /probe?x
    // HTTP/1.1" gives "/probe?x"; a request without a space gets an empty target.
    if (const auto space = request.find(' '); space != std::string::npos) {
      target = request.substr(space + 1, request.find_first_of(" \r\n", space + 1) - space - 1);
    }
    // The reply is sent and the connection closed before the body is queued, so the poster has its
    // answer by the time next_body returns it.
    const std::string reply = reply_for(target);
    (void)!::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
    ::close(client);
    if (header_end != std::string::npos && request.starts_with("POST /probe")) {
      std::lock_guard hold(lock_);
      // substr clips when fewer than `length` bytes arrived before the peer closed.
      bodies_.push_back(request.substr(header_end, length));
      arrived_.notify_all();
    }
  }
}

// Every target is recorded, probe posts included, and answers are tried in the order they were
// added.
std::string ProbeServer::reply_for(const std::string& target) {
  // By default a page, so that a window sent here really commits a load.
  Response response{200, {{"Content-Type", "text/html"}}, "<p>x</p>\n"};
  {
    std::lock_guard hold(lock_);
    targets_.push_back(target);
    for (const auto& [prefix, answer] : answers_) {
      if (target.starts_with(prefix)) {
        response = answer;
        break;
      }
    }
  }
  // Only 200 and 302 get their own reason phrase; any other status gets "Status".
  const char* reason = response.status == 200 ? "OK" : response.status == 302 ? "Found" : "Status";
  std::string reply = "HTTP/1.1 " + std::to_string(response.status) + " " + reason + "\r\n";
  for (const auto& [name, value] : response.headers) reply += name + ": " + value + "\r\n";
  // The CORS header lets probe pages of another origin post here, and "Connection: close" matches
  // closing after each reply.
  reply += "Content-Length: " + std::to_string(response.body.size()) +
           "\r\nAccess-Control-Allow-Origin: *\r\nConnection: close\r\n\r\n" + response.body;
  return reply;
}

void ProbeServer::answer(std::string target_prefix, Response response) {
  std::lock_guard hold(lock_);
  // Appended, so an earlier, broader prefix shadows any later, narrower one.
  answers_.emplace_back(std::move(target_prefix), std::move(response));
}

std::vector<std::string> ProbeServer::targets() {
  std::lock_guard hold(lock_);
  // Returns a copy taken under the lock, since the serving thread keeps appending.
  return targets_;
}

std::optional<std::string> ProbeServer::next_body(std::chrono::milliseconds limit) {
  std::unique_lock hold(lock_);
  // The predicate returns at once when bodies are already queued and guards against spurious
  // wakeups; bodies come out oldest first.
  if (!arrived_.wait_for(hold, limit, [this] { return !bodies_.empty(); })) return std::nullopt;
  std::string body = bodies_.front();
  bodies_.erase(bodies_.begin());
  return body;
}

Sandbox::Sandbox() {
  char pattern[] = "/tmp/vk-itest-XXXXXX";
  // mkdtemp fills in the X's in place and creates the folder for the owner alone.
  if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
  root_ = pattern;
  for (const char* dir : {"home", "config", "data", "cache"}) std::filesystem::create_directories(root_ / dir);
}

Sandbox::~Sandbox() {
  // The error_code overload keeps the destructor from throwing.
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

nlohmann::json next_step(ProbeServer& server, const std::string& name, std::chrono::milliseconds limit) {
  const auto body = server.next_body(limit);
  if (!body) {
    ADD_FAILURE() << "no report " << name;
    return nullptr;
  }
  // Throws when the body is not JSON; a wrong step name is only a non-fatal failure and its value
  // is still returned.
  const auto step = nlohmann::json::parse(*body);
  EXPECT_EQ(step["step"], name);
  return step["value"];
}

std::map<std::string, nlohmann::json> next_steps(ProbeServer& server, std::size_t count,
                                                 std::chrono::milliseconds limit) {
  std::map<std::string, nlohmann::json> steps;
  for (std::size_t i = 0; i < count; ++i) {
    const auto body = server.next_body(limit);
    if (!body) {
      ADD_FAILURE() << "step " << i << " never reported";
      break;
    }
    const auto step = nlohmann::json::parse(*body);
    // A repeated step name overwrites the earlier value, so the map can hold fewer than `count`
    // entries.
    steps[step["step"]] = step["value"];
  }
  return steps;
}

std::map<std::string, std::string> current_environment() {
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    const auto eq = entry.find('=');
    // Entries without "=" are skipped.
    if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  return vars;
}

std::vector<std::string> environment_list(const std::map<std::string, std::string>& vars) {
  std::vector<std::string> out;
  // The map's order yields the list sorted by name.
  for (const auto& [k, v] : vars) out.push_back(k + "=" + v);
  return out;
}

std::vector<std::string> Sandbox::environment(const std::map<std::string, std::string>& extra) const {
  auto vars = current_environment();
  vars["HOME"] = (root_ / "home").string();
  vars["XDG_CONFIG_HOME"] = (root_ / "config").string();
  vars["XDG_DATA_HOME"] = (root_ / "data").string();
  vars["XDG_CACHE_HOME"] = (root_ / "cache").string();
  vars["VK_PROBE_FILE"] = probe_file().string();
  // Applied last, so `extra` can override even HOME and the XDG paths set above.
  for (const auto& [k, v] : extra) vars[k] = v;
  return environment_list(vars);
}

std::vector<std::string> Sandbox::probe_lines() const {
  std::vector<std::string> lines;
  // A probe file that does not exist yet gives an empty list.
  std::ifstream in(probe_file());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool Sandbox::wait_for_line(const std::string& wanted, std::chrono::milliseconds limit, bool prefix) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // A limit of zero or less returns false without reading the file; otherwise the whole file is
  // reread every 50 ms.
  while (std::chrono::steady_clock::now() < deadline) {
    for (const auto& line : probe_lines()) {
      if (line == wanted || (prefix && line.starts_with(wanted))) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

std::filesystem::path Sandbox::install_browser() const {
  const auto log = root_ / "browser.log";
  const auto script = root_ / "browser.sh";
  {
    std::ofstream out(script);
    // The script appends its first argument, one per line, to the log, whose path is single-quoted
    // in the script.
    out << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << log.string() << "'\n";
  }
  // owner_all makes the script executable.
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  std::filesystem::create_directories(root_ / "data" / "applications");
  {
    std::ofstream out(root_ / "data" / "applications" / "vk-testbrowser.desktop");
    out << "[Desktop Entry]\nType=Application\nName=Testbrowser\nNoDisplay=true\nExec=" << script.string()
        << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n";
  }
  {
    // The mimeapps.list in the sandbox's config folder names the entry the default for http and
    // https.
    std::ofstream out(root_ / "config" / "mimeapps.list");
    out << "[Default Applications]\nx-scheme-handler/http=vk-testbrowser.desktop\n"
           "x-scheme-handler/https=vk-testbrowser.desktop\n";
  }
  return log;
}

Program::Program(const Sandbox& sandbox, std::vector<std::string> args, const std::map<std::string, std::string>& env,
                 const std::optional<std::filesystem::path>& error_output) {
  args.insert(args.begin(), VK_PROGRAM);
  std::vector<char*> argv;
  // argv and envp point into `args` and `vars`, which stay alive until posix_spawn has returned.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  auto vars = sandbox.environment(env);
  std::vector<char*> envp;
  for (auto& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  if (error_output) {
    ::posix_spawn_file_actions_addopen(&actions, 2, error_output->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  // posix_spawn reports failure as its return value, not through errno.
  const int spawned = ::posix_spawn(&pid_, VK_PROGRAM, &actions, nullptr, argv.data(), envp.data());
  ::posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start the program");
}

Program::~Program() { stop(); }

std::optional<int> Program::wait(std::chrono::milliseconds limit) {
  if (status_) return status_;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // A signal death maps to 128 plus the signal, so SIGKILL gives 137; the status is cached for
      // later calls.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return status_;
    }
    // With a zero limit the child is checked exactly once.
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void Program::stop() {
  // Does nothing once the program has been reaped or was never started.
  if (status_ || pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  if (!wait(std::chrono::seconds(5))) {
    ::kill(pid_, SIGKILL);
    (void)wait(std::chrono::seconds(5));
  }
}

std::string query_escaped(const std::string& text) {
  g_autofree char* escaped = g_uri_escape_string(text.c_str(), nullptr, FALSE);
  return escaped;
}

// The web processes among the descendants of `root`.
std::vector<pid_t> web_processes_of(pid_t root) {
  std::map<pid_t, std::vector<pid_t>> children;
  std::map<pid_t, std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    // Only numeric /proc entries are processes; one that exits mid-scan fails the read and is
    // skipped.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid ...; comm may hold blanks and parentheses, so read from the last ")".
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    // After the last ")" come the state and then the parent's pid.
    std::istringstream rest(line.substr(close + 1));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    const pid_t pid = std::stoi(name);
    children[parent].push_back(pid);
    names[pid] = line.substr(open + 1, close - open - 1);
  }
  std::vector<pid_t> found;
  // A depth-first walk from `root` over the parent map; `root` itself is not tested, and the
  // children of matches are searched too.
  std::vector<pid_t> todo{root};
  while (!todo.empty()) {
    const pid_t pid = todo.back();
    todo.pop_back();
    for (const pid_t child : children[pid]) {
      // The kernel cuts a process name to 15 characters, so this prefix is all that remains of
      // "WebKitWebProcess".
      if (names[child].starts_with("WebKitWebProces")) found.push_back(child);
      todo.push_back(child);
    }
  }
  return found;
}

}  // namespace vk::testing
