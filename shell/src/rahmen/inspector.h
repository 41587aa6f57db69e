#pragma once
// WebKit's remote inspector. Started with WEBKIT_INSPECTOR_SERVER or WEBKIT_INSPECTOR_HTTP_SERVER naming an address,
// WebKit listens there and offers every page for inspection, whatever the view's own settings: a console there runs
// in the page with its bridge to the shell's commands, the secure store among them.

namespace vk::rahmen {

// Removes every WEBKIT_INSPECTOR… variable from the environment, so that WebKit opens no inspector server. Call
// before GTK and WebKit start and before any thread runs (it changes the environment).
void close_inspector_servers();

}  // namespace vk::rahmen
