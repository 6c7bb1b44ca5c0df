/*
 * Maps attribute names to the matching Url getters and setters, so that tests can pick them by a
 * string from their data, and reports an unknown name as a test failure.
 */
#include "url_attributes.h"

#include <gtest/gtest.h>

namespace ph::web::test {

std::string getUrlAttribute(const Url& url, std::string_view name) {
  if (name == "href") return url.href();
  if (name == "origin") return url.origin();
  if (name == "protocol") return url.protocol();
  if (name == "username") return url.username;
  if (name == "password") return url.password;
  if (name == "host") return url.hostWithPort();
  if (name == "hostname") return url.hostname();
  if (name == "port") return url.portString();
  if (name == "pathname") return url.pathname();
  if (name == "search") return url.search();
  if (name == "hash") return url.hash();
  // The failure is not fatal, so the test goes on with an empty string.
  ADD_FAILURE() << "no URL getter " << name;
  return {};
}

bool setUrlAttribute(Url& url, std::string_view name, std::string_view value) {
  if (name == "href") {
    auto parsed = parseUrl(value);
    // The URL is replaced after a successful parse only, so a rejected value leaves the old one in
    // place. The parse gets no base, so a relative value is not resolved against the current URL.
    if (parsed) url = std::move(*parsed);
    return parsed.ok();
  }
  if (name == "protocol") return url.setProtocol(value);
  if (name == "username") return url.setUsername(value);
  if (name == "password") return url.setPassword(value);
  if (name == "host") return url.setHost(value);
  if (name == "hostname") return url.setHostname(value);
  if (name == "port") return url.setPort(value);
  if (name == "pathname") return url.setPathname(value);
  if (name == "search") {
    // No outcome is taken from this setter or the one for hash, so both count as accepted.
    url.setSearch(value);
    return true;
  }
  if (name == "hash") {
    url.setHash(value);
    return true;
  }
  ADD_FAILURE() << "no URL setter " << name;
  return false;
}

}  // namespace ph::web::test
