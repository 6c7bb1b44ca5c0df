/*
 * Turns an address into the text the desktop receives, or into nothing. The input is parsed, its
 * scheme is looked up in a fixed list, and the parsed parts are edited before the URL is written
 * out again. The result is therefore the parser's serialisation, not the caller's text.
 */
#include "host/navigation/desktop_handoff.h"

#include <array>

#include "web/ascii.h"
#include "web/url/url.h"

namespace ph::host {

namespace {

constexpr std::array<std::string_view, 6> kHandedSchemes = {"http", "https", "mailto", "tel", "sms", "callto"};

// A mailto: field name names an attachment, whatever its case or
// percent-encoding ("Attach", "%61ttachment").
bool namesAttachment(std::string_view field) {
  std::string name = web::asciiLowercase(web::percentDecode(field));
  return name == "attach" || name == "attachment";
}

// The query without the fields that name attachments; nullopt when none is left.
std::optional<std::string> withoutAttachments(std::string_view query) {
  std::string kept;
  size_t from = 0;
  // With "subject=a&&attach=b" only "subject=a" is kept: empty fields are dropped too. After the
  // last field `from` becomes size + 1, which ends the loop.
  while (from <= query.size()) {
    size_t end = query.find('&', from);
    if (end == std::string_view::npos) end = query.size();
    std::string_view field = query.substr(from, end - from);
    std::string_view name = field.substr(0, field.find('='));
    if (!field.empty() && !namesAttachment(name)) {
      if (!kept.empty()) kept += '&';
      kept += field;
    }
    from = end + 1;
  }
  if (kept.empty()) return std::nullopt;
  return kept;
}

}  // namespace

bool isHandedToDesktop(std::string_view scheme) {
  for (std::string_view s : kHandedSchemes)
    if (s == scheme) return true;
  return false;
}

std::optional<std::string> desktopAddress(std::string_view input) {
  if (input.size() > kMaxHandoffBytes) return std::nullopt;
  auto url = web::parseUrl(input);
  if (!url || !isHandedToDesktop(url->scheme)) return std::nullopt;
  if (url->scheme == "http" || url->scheme == "https") {
    if (!url->host || url->host->empty()) return std::nullopt;
    url->username.clear();
    url->password.clear();
  } else if (url->scheme == "mailto" && url->query) {
    // When no field is left the query becomes nullopt, not an empty string.
    url->query = withoutAttachments(*url->query);
  }
  std::string address = url->href();
  // Checked again because serialising can lengthen the address: percent-encoding turns one space
  // into three bytes.
  if (address.size() > kMaxHandoffBytes) return std::nullopt;
  return address;
}

}  // namespace ph::host
