/*
 * Decides what happens when a window's web process ends. The page is loaded again from its start
 * address at most `renderer_restarts_per_window` times within `renderer_restart_window`. After
 * that the window shows a failure text once and waits for `restart_given_up_pages`.
 * RendererRestarts keeps, per label, the times of recent restarts and the set of labels given up.
 * A destroyed window is forgotten, so a new window under its label counts afresh.
 */
#include <algorithm>

#include "fenster/fenster.h"
#include "kern/probe.h"
#include "sprache/sprache.h"

namespace vk::fenster {

bool RendererRestarts::allow(std::string_view label, Clock::time_point now) {
  if (given_up_.contains(label)) return false;
  auto& times = recent_[std::string(label)];
  // Drops restarts that are at least a window old. For example, with restarts at 0 s, 10 s and 20
  // s, a call at 65 s drops the one at 0 s (65 ≥ 60), keeps two and allows a third.
  std::erase_if(times, [now](Clock::time_point at) { return now - at >= renderer_restart_window; });
  // A refused attempt is not recorded, so refusals do not push the limit further out.
  if (times.size() >= renderer_restarts_per_window) return false;
  times.push_back(now);
  return true;
}

// `.second` is true only when the label was newly inserted.
bool RendererRestarts::give_up(std::string_view label) { return given_up_.emplace(label).second; }

void RendererRestarts::forget(std::string_view label) {
  if (auto found = recent_.find(label); found != recent_.end()) recent_.erase(found);
  if (auto found = given_up_.find(label); found != given_up_.end()) given_up_.erase(found);
}

std::vector<std::string> RendererRestarts::take_given_up() {
  // The labels are copied first because `forget` erases from `given_up_`, which would otherwise be
  // iterated while it changes.
  std::vector<std::string> labels(given_up_.begin(), given_up_.end());
  for (const auto& label : labels) forget(label);
  return labels;
}

bool on_renderer_event(Fenster& fenster, const rahmen::WindowEventInfo& info, RendererRestarts::Clock::time_point now) {
  if (info.event == rahmen::WindowEvent::destroyed) {
    fenster.renderer_restarts.forget(info.label);
    return false;
  }
  if (info.event != rahmen::WindowEvent::renderer_gone) return false;
  kern::probe("renderer-gone", info.label);
  if (fenster.renderer_restarts.allow(info.label, now)) {
    // The restart is counted even when the window has no start address; the event is still
    // reported as handled.
    if (const auto start = fenster.windows.start_uri(info.label)) fenster.windows.navigate(info.label, *start);
    return true;
  }
  // Only the first refusal after the limit shows the text; later renderer_gone events are handled
  // silently.
  if (fenster.renderer_restarts.give_up(info.label)) {
    fenster.windows.show_text(info.label, sprache::ui_text_with(fenster.orte, sprache::TextId::page_failed_text,
                                                            {{"titel", fenster.context.product_name}}));
  }
  return true;
}

void restart_given_up_pages(Fenster& fenster) {
  for (const auto& label : fenster.renderer_restarts.take_given_up()) {
    const auto start = fenster.windows.start_uri(label);
    // A label without a start address is dropped for good, since `take_given_up` has already
    // forgotten it.
    if (!start) continue;
    kern::probe("page-restarted", label);
    fenster.windows.navigate(label, *start);
  }
}

}  // namespace vk::fenster
