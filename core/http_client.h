// A locked-down HTTPS client that posts one JSON document to one of the
// product web service's known endpoints and hands back the answer's body and
// HTTP status.
#pragma once

#include "status.h"

// libcurl's global set-up and tear-down: once at start-up, before any request,
// and once at shutdown, after every request has finished.
bool kestro_http_initialize(void);
void kestro_http_cleanup(void);

// The transport of the update check: posts `json_body` unchanged to `url`,
// which must be one of the known endpoints, and on KESTRO_STATUS_OK leaves the
// answer's body NUL-terminated in `response` and its HTTP status in
// `out_http_status`. Any status from 100 up counts as an answer; judging it is
// the caller's business. `user` is not used.
kestro_status kestro_http_post_json(void *user, const char *url, const char *json_body, char *response,
                                    size_t response_size, uint32_t *out_http_status);

typedef kestro_status (*kestro_http_post_fn)(void *user, const char *url, const char *json_body,
                                             char *response, size_t response_size, uint32_t *out_http_status);
