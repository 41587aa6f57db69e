/*
 * Registers the local scheme on a WebKit context and answers its requests from the asset server.
 * The scheme is marked secure and CORS-enabled before the handler is installed, with the asset
 * server as the handler's data. Each request is parsed. One that does not parse, or that names a
 * host other than the local one, gets a not-found error. Any other request is answered with status
 * 200, the asset's body and content type and, when the answer has them, its security policy and
 * frame options headers.
 */
#include "rahmen/webkit.local_scheme.h"

#include <string>

#include "rahmen/url.h"
#include "rahmen/window_host.h"

namespace vk::rahmen {

namespace {

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto& assets = *static_cast<const AssetServer*>(data);
  auto url = parse_url(webkit_uri_scheme_request_get_uri(request));
  if (!url || url->host != local_host) {
    g_autoptr(GError) error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    return;
  }
  // Only the path picks the asset; the query and fragment are not passed on.
  SchemeResponse answer = assets(url->path);
  // GBytes copies the body, so the stream does not depend on answer after this function returns.
  g_autoptr(GBytes) bytes = g_bytes_new(answer.body.data(), answer.body.size());
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
  g_autoptr(WebKitURISchemeResponse) response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", answer.content_type.c_str());
  if (answer.content_security_policy) {
    soup_message_headers_append(headers, "Content-Security-Policy", answer.content_security_policy->c_str());
  }
  if (answer.frame_options) soup_message_headers_append(headers, "X-Frame-Options", answer.frame_options->c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_request_finish_with_response(request, response);
}

}  // namespace

void register_local_scheme(WebKitWebContext* context, const AssetServer& assets) {
  const std::string scheme(local_scheme);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), &serve,
                                         const_cast<AssetServer*>(&assets), nullptr);
}

}  // namespace vk::rahmen
