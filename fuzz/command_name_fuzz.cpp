// Command names, request paths, callback ids and channel arguments.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bridge/authority/dispatch.h"
#include "bridge/channels.h"
#include "bridge/transport/scheme_transport.h"

using namespace ph::bridge;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);

  ParsedCommand p = parseCommandName(in);
  if (p.isModule) {
    if (in.substr(0, 7) != "plugin:") std::abort();
    if (p.module.find('|') != std::string_view::npos || p.command.find('|') != std::string_view::npos) std::abort();
    std::string rebuilt = "plugin:" + std::string(p.module);
    if (in.size() > rebuilt.size()) rebuilt += "|" + std::string(p.command);
    if (in.substr(0, rebuilt.size()) != rebuilt) std::abort();
  } else if (p.command != in) {
    std::abort();
  }

  (void)commandNameFromUri(in);
  (void)wrongInvokeKeyLine(in, "0123456789abcdefghij");

  // The id parser against a plain reference.
  auto id = parseCallbackId(in);
  std::string_view digits = in;
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  bool allDigits = !digits.empty();
  for (char c : digits) allDigits = allDigits && c >= '0' && c <= '9';
  if (!allDigits) {
    if (id) std::abort();
  } else {
    size_t first = digits.find_first_not_of('0');
    std::string_view significant = first == std::string_view::npos ? std::string_view{} : digits.substr(first);
    bool fits = significant.size() < 10 || (significant.size() == 10 && significant <= "4294967295");
    if (fits != id.has_value()) std::abort();
    if (id && std::to_string(*id) != (significant.empty() ? std::string("0") : std::string(significant))) std::abort();
  }

  auto channel = parseChannelArgument(in);
  if (channel.ok() != (in.substr(0, 12) == "__CHANNEL__:" && parseCallbackId(in.substr(12)).has_value())) std::abort();
  return 0;
}
