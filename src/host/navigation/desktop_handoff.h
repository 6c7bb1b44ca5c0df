// What the client hands to the desktop's default handlers (the browser, the
// mail program, the dialler), and in what form. Only web addresses with a
// host and the mail, telephone and message schemes leave the client; before
// they do:
//   - a web address loses any user name and password (which can also
//     disguise the host: https://bank.example@evil.example/);
//   - a mailto: address loses its attach and attachment fields, which some
//     mail programs read as local files to attach;
//   - an address longer than kMaxHandoffBytes is not handed over at all (a
//     desktop handler is started with the address as an argument).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ph::host {

inline constexpr std::size_t kMaxHandoffBytes = 8192;

// The address as the desktop receives it, or nullopt when it is not handed over.
std::optional<std::string> desktopAddress(std::string_view url);

// Whether `scheme` (lower case) is one the desktop's handlers take from the
// client: http, https, mailto, tel, sms, callto.
bool isHandedToDesktop(std::string_view scheme);

}  // namespace ph::host
