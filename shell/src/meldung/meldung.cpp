/*
 * Builds a notification from a page's request and hands it to a Notifier. The target is reduced to
 * a local path, title and text are cut at a count of UTF-8 characters, and the app id serves as
 * both desktop entry and icon name. Clicks come back through listen_for_clicks into the click
 * queue. Klickziele maps notification ids to targets under a mutex and drops its oldest entry once
 * it holds max_entries.
 */
#include "meldung/meldung.h"

#include <algorithm>

#include "bridge/queues.h"
#include "meldung/toast_id.h"
#include "meldung/notifier.h"
#include "sprache/sprache.h"

namespace vk::meldung {

std::string clean_target(std::optional<std::string_view> target) {
  // Anything but a single-slash path within max_target_bytes falls back to "/"; e.g. "/chat"
  // stays, while "chat", "" and "//host" become "/".
  if (!target || target->empty() || target->front() != '/' || target->starts_with("//") ||
      target->size() > max_target_bytes) {
    return "/";
  }
  return std::string(*target);
}

std::string first_chars(std::string_view text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Every byte but a continuation byte begins a character.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && seen++ == count) return std::string(text.substr(0, i));
  }
  return std::string(text);
}

std::string escape_markup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

bool notify(Notifier& notifier, const kern::AppContext& context, const einstellungen::Orte& orte,
            std::string_view title, std::string_view text, std::optional<std::string_view> target) {
  return notify_as(notifier, context, orte, toast_app_id.get(), title, text, target);
}

bool notify_as(Notifier& notifier, const kern::AppContext& context, const einstellungen::Orte& orte,
               std::optional<std::string_view> app_id, std::string_view title, std::string_view text,
               std::optional<std::string_view> target) {
  Meldung meldung;
  meldung.target = clean_target(target);
  meldung.title = first_chars(title, max_title_chars);
  meldung.text = first_chars(text, max_text_chars);
  // Without an app id nothing is shown and the call answers false.
  if (!app_id || app_id->empty()) return false;
  meldung.app_name = context.product_name;
  meldung.desktop_entry = std::string(*app_id);
  // A desktop finds an application's icon under its id, as it finds its desktop entry.
  meldung.icon = meldung.desktop_entry;
  meldung.open_label = std::string(sprache::ui_text(orte, sprache::TextId::tray_open));
  return notifier.show(meldung);
}

// The "default" action goes first, labelled with the localized open text.
std::vector<std::string> actions_of(const Meldung& meldung) { return {"default", meldung.open_label}; }

void listen_for_clicks(Notifier& notifier, bridge::Wartend& wartend) {
  notifier.on_click([&wartend](std::string target) { bridge::deliver(wartend, bridge::PingKind::click, std::move(target)); });
}

void Klickziele::remember(std::uint32_t id, std::string target) {
  std::lock_guard hold(lock_);
  // A server may hand out an id again once its notification is gone.
  std::erase_if(entries_, [id](const auto& entry) { return entry.first == id; });
  // Once full, the oldest entry goes first, so the newest ids stay clickable.
  if (entries_.size() == max_entries) entries_.pop_front();
  entries_.emplace_back(id, std::move(target));
}

std::optional<std::string> Klickziele::clicked(std::uint32_t id) const {
  std::lock_guard hold(lock_);
  const auto found = std::ranges::find(entries_, id, &std::pair<std::uint32_t, std::string>::first);
  if (found == entries_.end()) return std::nullopt;
  // A click keeps the entry; only closed or being pushed out removes it.
  return found->second;
}

void Klickziele::closed(std::uint32_t id) {
  std::lock_guard hold(lock_);
  std::erase_if(entries_, [id](const auto& entry) { return entry.first == id; });
}

std::size_t Klickziele::size() const {
  std::lock_guard hold(lock_);
  return entries_.size();
}

}  // namespace vk::meldung
