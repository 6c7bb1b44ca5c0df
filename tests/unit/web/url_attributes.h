// The URL API's attributes by name ("href", "protocol", "host"...), as the
// URL suites drive them from their tables and data files.
#pragma once

#include <string>
#include <string_view>

#include "web/url/url.h"

namespace ph::web::test {

// The getter called `name`, with the URL API's exact result.
std::string getUrlAttribute(const Url& url, std::string_view name);

// Runs the setter called `name` ("href" parses the value and replaces the
// URL when it parses). Returns whether the value was accepted.
bool setUrlAttribute(Url& url, std::string_view name, std::string_view value);

}  // namespace ph::web::test
