// One update check from the manifest to the restart, the three roads that start one, and the page's notice.

#include <array>
#include <cstdio>
#include <thread>

#include "aktualisierung/updater.h"
#include "fenster/fenster.h"
#include "kern/fatal.h"
#include "rahmen/url.h"
#include "sprache/sprache.h"

namespace vk::aktualisierung {

namespace {

using sprache::TextId;

constexpr auto first_check_delay = std::chrono::seconds(10);
constexpr auto check_interval = std::chrono::seconds(21'600);
constexpr auto manifest_time_limit = std::chrono::seconds(30);
constexpr auto download_time_limit = std::chrono::seconds(30 * 60);

// Delivers at most one status: the first is final, and a check that ends without one leaves the slot full.
class Slot {
 public:
  explicit Slot(StatusReply reply) : reply_(std::move(reply)) {}
  void deliver(UpdateStatus status) {
    if (!reply_) return;
    auto reply = std::move(reply_);
    reply_ = nullptr;
    reply(status);
  }

 private:
  StatusReply reply_;
};

// Release notes and texts of the dialogs are trimmed of Unicode white space.
bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The code point that starts at `at` and its length in bytes; a broken sequence counts as one non-space byte.
std::pair<char32_t, std::size_t> decode_at(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
  if (length == 0 || at + length > text.size()) return {0xFFFD, 1};
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return {0xFFFD, 1};
    c = (c << 6) | (next & 0x3F);
  }
  return {c, length};
}

}  // namespace

std::string trim_unicode_space(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    const auto [c, length] = decode_at(text, start);
    if (!is_unicode_space(c)) break;
    start += length;
  }
  std::size_t end = start;
  for (std::size_t at = start; at < text.size();) {
    const auto [c, length] = decode_at(text, at);
    at += length;
    if (!is_unicode_space(c)) end = at;
  }
  return std::string(text.substr(start, end - start));
}

std::string_view status_word(UpdateStatus status) {
  static constexpr std::array<std::string_view, 6> words = {"none", "later", "installing", "error", "busy",
                                                            "unavailable"};
  const auto index = static_cast<std::size_t>(status);
  return index < words.size() ? words[index] : "error";
}

rahmen::Ergebnis<std::string> update_endpoint(const kern::AppContext& context) {
  // Without the release signer's key nothing could be verified, so there is nothing to check for.
  if (context.update_public_key.empty()) return rahmen::Fehler{"no update key"};
  if (!valid_public_key(context.update_public_key)) return rahmen::Fehler{"update key"};
  const auto url = rahmen::parse_url(context.app_origin + std::string(manifest_path));
  if (!url || (url->scheme != "https" && url->scheme != "http") || url->host.empty()) {
    return rahmen::Fehler{"manifest address"};
  }
  return url->href;
}

std::optional<std::string> Updater::declined() const {
  std::lock_guard hold(declined_lock_);
  return declined_version_;
}

void Updater::decline(std::string version) {
  std::lock_guard hold(declined_lock_);
  declined_version_ = std::move(version);
}

namespace {

std::string origin_scheme(const Aktualisierung& updates) {
  const auto origin = rahmen::parse_url(updates.context.app_origin);
  return origin ? origin->scheme : "https";
}

// Nothing when the running version is current.
rahmen::Ergebnis<std::optional<Release>> fetch_release(Aktualisierung& updates, Updater& updater,
                                                       const std::string& endpoint) {
  const auto body = updater.facilities.http.get(
      {.url = endpoint, .scheme = origin_scheme(updates), .max_bytes = manifest_limit, .time_limit = manifest_time_limit});
  if (!body) return rahmen::Fehler{body.error()};
  auto release = parse_manifest(body.value());
  if (!release) return rahmen::Fehler{release.error()};
  const auto newer = compare_versions(release.value().version, updates.context.version);
  if (!newer) return rahmen::Fehler{"version"};
  if (*newer <= 0) return std::optional<Release>();
  // Downloads come over https, or over the scheme of the configured origin (a development build's http).
  const auto download = rahmen::parse_url(release.value().url);
  if (!download || download->host.empty() ||
      (download->scheme != "https" && download->scheme != origin_scheme(updates))) {
    return rahmen::Fehler{"download address"};
  }
  release.value().url = download->href;
  return std::optional<Release>(std::move(release.value()));
}

std::string product(const Aktualisierung& updates) { return updates.context.product_name; }

std::string ask_text(const Aktualisierung& updates, TextId id) { return std::string(sprache::ui_text(updates.orte, id)); }

std::string update_question(const Aktualisierung& updates, const Release& release) {
  const auto shown = display_version(release.version);
  std::string question = sprache::ui_text_with(
      updates.orte, TextId::update_question_text,
      {{"titel", product(updates)}, {"neu", shown}, {"jetzt", updates.context.version}});
  const auto notes = trim_unicode_space(release.notes.value_or(""));
  if (!notes.empty()) {
    question += "\n\n";
    question += sprache::translate(notes, sprache::current_language(updates.orte));
  }
  return question;
}

void run_guarded(Aktualisierung& updates, Updater& updater, bool interactive, Slot& slot) {
  Dialogs& dialogs = updater.facilities.dialogs;
  std::optional<Release> found;
  for (;;) {
    const auto endpoint = update_endpoint(updates.context);
    if (!endpoint) return slot.deliver(UpdateStatus::unavailable);
    auto fetched = fetch_release(updates, updater, endpoint.value());
    if (fetched) {
      found = std::move(fetched.value());
      break;
    }
    if (interactive && dialogs.ask_question(DialogKind::warning, ask_text(updates, TextId::check_failed_title),
                                            ask_text(updates, TextId::check_failed_text), ask_text(updates, TextId::retry),
                                            ask_text(updates, TextId::cancel))) {
      continue;
    }
    return slot.deliver(UpdateStatus::error);
  }

  if (!found) {
    if (interactive) {
      dialogs.show_message(ask_text(updates, TextId::no_update_title),
                           sprache::ui_text_with(updates.orte, TextId::no_update_text,
                                                 {{"titel", product(updates)}, {"jetzt", updates.context.version}}),
                           ask_text(updates, TextId::ok));
    }
    return slot.deliver(UpdateStatus::none);
  }

  const Release& release = *found;
  if (!interactive && updater.declined() == release.version) return slot.deliver(UpdateStatus::later);

  if (!dialogs.ask_question(DialogKind::information, ask_text(updates, TextId::update_question_title),
                            update_question(updates, release), ask_text(updates, TextId::update_now),
                            ask_text(updates, TextId::later))) {
    updater.decline(release.version);
    return slot.deliver(UpdateStatus::later);
  }
  slot.deliver(UpdateStatus::installing);

  for (;;) {
    if (install_release(updates, updater, release)) {
      const auto executable = updater.facilities.system.executable();
      auto args = updates.args;
      if (args.empty() && executable) args.push_back(executable->string());
      // Returns only when the new program could not be started (or for a test's stand-in, which "restarted").
      if (executable && updater.facilities.system.restart(*executable, args)) return;
    }
    if (!dialogs.ask_question(DialogKind::warning, ask_text(updates, TextId::install_failed_title),
                              sprache::ui_text_with(updates.orte, TextId::install_failed_text,
                                                    {{"titel", product(updates)}, {"neu", display_version(release.version)}}),
                              ask_text(updates, TextId::retry), ask_text(updates, TextId::later))) {
      break;
    }
  }
  // The page's "installing" is final; it hears through this that nothing was installed after all.
  notify_update_aborted(updates);
}

}  // namespace

rahmen::Status install_release(Aktualisierung& updates, Updater& updater, const Release& release) {
  const auto executable = updater.facilities.system.executable();
  if (!executable) return rahmen::Fehler{"path"};
  const auto download = rahmen::parse_url(release.url);
  if (!download) return rahmen::Fehler{"download address"};
  auto data = updater.facilities.http.get(
      {.url = release.url, .scheme = download->scheme, .max_bytes = download_limit, .time_limit = download_time_limit});
  if (!data) return rahmen::Fehler{data.error()};
  // Nothing of the download is unpacked, written or run before its signature holds and names the offered release.
  const auto trusted = verify_minisign(updates.context.update_public_key, release.signature, data.value());
  if (!trusted) return rahmen::Fehler{trusted.error()};
  if (auto tied = check_signed_release(trusted.value(), updates.context.product_name, release.version,
                                       updates.context.version);
      !tied) {
    // An older signed release offered under a newer version, say: the log says why nothing was installed.
    std::fprintf(stderr, "%s: update %s not installed: %s\n", updates.context.product_name.c_str(),
                 release.version.c_str(), tied.error().c_str());
    return tied;
  }
  auto program = executable_from_download(std::move(data.value()), executable->filename().string());
  if (!program) return rahmen::Fehler{program.error()};
  return replace_executable(*executable, program.value());
}

namespace {

// A member who asked hears why nothing is checked. The page has its answer first and drops its button meanwhile.
// One message at a time: without an address no check ever takes the running flag, so it guards the message.
void tell_no_updater(Aktualisierung& updates, Updater& updater) {
  if (updater.check_running.exchange(true)) return;
  updater.facilities.dialogs.show_message(
      ask_text(updates, TextId::no_update_title),
      sprache::ui_text_with(updates.orte, TextId::no_updater_text,
                            {{"titel", product(updates)}, {"jetzt", updates.context.version}}),
      ask_text(updates, TextId::ok));
  updater.check_running = false;
}

}  // namespace

void run_update_check(Aktualisierung& updates, Updater& updater, bool interactive, StatusReply reply) {
  Slot slot(std::move(reply));
  if (!update_endpoint(updates.context)) {
    slot.deliver(UpdateStatus::unavailable);
    if (interactive) tell_no_updater(updates, updater);
    return;
  }
  if (updater.check_running.exchange(true)) return slot.deliver(UpdateStatus::busy);
  run_guarded(updates, updater, interactive, slot);
  // Cleared only after the status went out, so a check that hears "busy" never sees a finished one.
  updater.check_running = false;
}

void start_thread(Updater& updater, std::function<void()> body) {
  ++updater.threads;
  try {
    std::thread([&updater, body = std::move(body)] {
      body();
      --updater.threads;
    }).detach();
  } catch (const std::system_error& error) {
    kern::fatal(std::string("unable to start an update thread: ") + error.what());
  }
}

void update_loop_thread(Aktualisierung& updates) {
  Updater& updater = process_updater(updates);
  std::this_thread::sleep_for(first_check_delay);
  for (;;) {
    run_update_check(updates, updater, false, nullptr);
    std::this_thread::sleep_for(check_interval);
  }
}

void start_update_loop(Aktualisierung& updates) {
  if (!update_endpoint(updates.context)) return;
  Updater& updater = process_updater(updates);
  start_thread(updater, [&updates] { update_loop_thread(updates); });
}

void check_from_menu(Aktualisierung& updates, Updater& updater) {
  start_thread(updater, [&updates, &updater] { run_update_check(updates, updater, true, nullptr); });
}

void check_from_menu(Aktualisierung& updates) { check_from_menu(updates, process_updater(updates)); }

rahmen::Task<std::string> check_for_updates(Aktualisierung& updates, Updater& updater) {
  rahmen::Oneshot<UpdateStatus> answer(co_await asio::this_coro::executor);
  start_thread(updater, [&updates, &updater, answer] {
    run_update_check(updates, updater, true, [answer](UpdateStatus status) { answer.send(status); });
    // A check that ended without a status answers "error"; after a status this send is dropped.
    answer.send(UpdateStatus::error);
  });
  co_return std::string(status_word(co_await answer.receive()));
}

rahmen::Task<std::string> check_for_updates(Aktualisierung& updates) { return check_for_updates(updates, process_updater(updates)); }

void notify_update_aborted(Aktualisierung& updates) {
  updates.main_thread.post([&updates] {
    if (!updates.windows.exists(fenster::main_label)) return;
    updates.windows.eval_script(fenster::main_label, "window.__vkUpdateAborted && window.__vkUpdateAborted()");
  });
}

Updater& process_updater(Aktualisierung& updates) {
  static std::once_flag built;
  static std::unique_ptr<HttpClient> http;
  static std::unique_ptr<System> system;
  static std::unique_ptr<Updater> updater;
  std::call_once(built, [&updates] {
    http = curl_http_client();
    system = posix_system();
    updater = std::make_unique<Updater>(Facilities{*http, updates.update_dialogs, *system});
  });
  return *updater;
}

}  // namespace vk::aktualisierung
