// The update module's HTTP client on libcurl, which honours the proxy variables (https_proxy, no_proxy, ...).

#include <curl/curl.h>

#include <mutex>

#include "aktualisierung/updater.h"

namespace vk::aktualisierung {

namespace {

// Collects the response body up to `limit` bytes; `too_large` records that the limit, and not the
// network or the server, ended the transfer.
struct Body {
  std::string data;
  std::size_t limit = 0;
  bool too_large = false;
};

// libcurl's write callback, which may be called many times per transfer. Returning fewer bytes
// than it was handed makes curl_easy_perform fail with a write error, so `too_large` is what tells
// that case apart. Example: limit 100, 60 bytes held, 50 more arrive; 110 > 100, so nothing is
// appended and 0 is returned.
std::size_t append(char* data, std::size_t size, std::size_t count, void* user) {
  auto* body = static_cast<Body*>(user);
  const std::size_t length = size * count;
  if (body->data.size() + length > body->limit) {
    body->too_large = true;
    return 0;  // ends the transfer
  }
  body->data.append(data, length);
  return length;
}

class CurlHttpClient final : public HttpClient {
 public:
  // curl_global_init is process-wide and not thread-safe, so call_once runs it once for every
  // client built.
  CurlHttpClient() {
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  }

  rahmen::Ergebnis<std::string> get(const Fetch& fetch) override {
    // The handle is cleaned up on every return path below.
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return rahmen::Fehler{"http"};
    Body body{.data = {}, .limit = fetch.max_bytes};
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, fetch.url.c_str());
    // Only the scheme asked for, also after a redirect; TLS certificates and host names are always verified.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, fetch.scheme.c_str());
    // Redirects may only lead to the same scheme as the first request, so an https fetch cannot be
    // redirected to http.
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, fetch.scheme.c_str());
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    // HTTP statuses of 400 and above become transfer errors, so an error page is never returned as
    // a body.
    curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
    // The fetch runs on update threads; this stops libcurl from using signals for its timeouts.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, 15L);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, static_cast<long>(fetch.time_limit.count()));
    // A stalled transfer ends long before the overall limit.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, 30L);
    // Rejects a body whose announced size is already too large before it is read; `append` still
    // enforces the limit when no size is announced.
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(fetch.max_bytes));
    // The empty string accepts every encoding libcurl supports; `append` sees decoded bytes, so
    // the limit counts the decoded size.
    curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(handle, CURLOPT_USERAGENT, "veldaKorrin-updater");
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, append);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
    const CURLcode result = curl_easy_perform(handle);
    // Checked before `result`, because a limit hit in `append` surfaces only as a write error.
    if (body.too_large || result == CURLE_FILESIZE_EXCEEDED) return rahmen::Fehler{"too large"};
    if (result != CURLE_OK) return rahmen::Fehler{curl_easy_strerror(result)};
    return std::move(body.data);
  }
};

}  // namespace

std::unique_ptr<HttpClient> curl_http_client() { return std::make_unique<CurlHttpClient>(); }

}  // namespace vk::aktualisierung
