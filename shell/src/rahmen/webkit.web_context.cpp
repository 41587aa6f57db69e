#include "rahmen/webkit.web_context.h"

#include "rahmen/webkit.local_scheme.h"

namespace vk::rahmen {

WebKitWebContext* make_web_context(const std::string& app_id, const AssetServer& assets) {
  const std::string data_dir = std::string(g_get_user_data_dir()) + "/" + app_id + "/webkit";
  const std::string cache_dir = std::string(g_get_user_cache_dir()) + "/" + app_id + "/webkit";
  g_autoptr(WebKitWebsiteDataManager) data = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data, nullptr));
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  register_local_scheme(context, assets);
  // The second line behind the response policy: a download that starts anyway (a link with a download attribute,
  // say) ends before anything is written.
  g_signal_connect(context, "download-started", G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download) {
                     webkit_download_cancel(download);
                   }),
                   nullptr);
  return context;
}

}  // namespace vk::rahmen
