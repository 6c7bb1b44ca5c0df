// UrlPattern against the web-platform-tests URL Pattern data
// (tests/wpt/urlpatterntestdata.json), checked row by row the way the
// web-platform-tests harness beside that file checks the JavaScript API:
// construction or its error, the pattern string of each component (filled
// in from the constructor arguments when a row leaves it out), test(), and
// exec() with each component's input and groups.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "web/url_pattern/url_pattern.h"
#include "wpt_harness.h"

namespace ph::web {
namespace {

using json = nlohmann::ordered_json;
using wpt::asJson;
using wpt::Problems;

// The order must match fields[] in toInit, which pairs names with members by index; reordering one
// alone would put values into the wrong component.
constexpr const char* kComponents[] = {"protocol", "username", "password", "hostname",
                                       "port",     "pathname", "search",   "hash"};

// A key that is absent leaves its optional unset, while a key holding "" sets it to an empty
// string, so UrlPattern can tell the two apart. A value that is not a string makes get() throw.
UrlPatternInit toInit(const json& dict) {
  UrlPatternInit init;
  std::optional<std::string>* fields[] = {&init.protocol, &init.username, &init.password, &init.hostname,
                                          &init.port,     &init.pathname, &init.search,   &init.hash};
  for (size_t i = 0; i < std::size(kComponents); ++i) {
    if (dict.contains(kComponents[i])) *fields[i] = dict.at(kComponents[i]).get<std::string>();
  }
  // Handled apart from the loop because the key is spelled unlike the member and is not a
  // component to compare.
  if (dict.contains("baseURL")) init.baseUrl = dict.at("baseURL").get<std::string>();
  return init;
}

// value() throws on anything but an object, so construct checks is_object() before each call.
UrlPatternOptions toOptions(const json& dict) {
  UrlPatternOptions options;
  options.ignoreCase = dict.value("ignoreCase", false);
  return options;
}

// What the JavaScript binding does with the row's arguments. Some argument
// combinations throw in the binding itself (a dictionary together with a base
// URL string, options in the base URL's place); this API has no such call, so
// they come back as `bindingError` and the row must expect an error.
struct Call {
  // Empty exactly when bindingError is true, so callers must look at that flag before
  // dereferencing it.
  std::optional<Result<UrlPattern>> pattern;
  bool bindingError = false;
};

// The number and types of the arguments choose the call. With two, an object in second place is
// the options and a string is the base: ["/a", {"ignoreCase": true}] becomes parse("/a", no base,
// options). With three, the base comes second and the options third.
Call construct(const json& args) {
  // A row without arguments acts like one with an empty dictionary, and so goes through fromInit.
  const json input = args.empty() ? json::object() : args[0];
  std::optional<std::string> base;
  UrlPatternOptions options;
  if (args.size() == 2) {
    if (args[1].is_object()) {
      options = toOptions(args[1]);
    } else {
      base = args[1].get<std::string>();
    }
  } else if (args.size() == 3) {
    if (!args[2].is_object()) return Call{std::nullopt, true};  // options must be a dictionary
    // JavaScript turns a plain object into this text where a string is wanted. It still counts as
    // a base, so a dictionary input is a binding error and a string input is parsed against this
    // text.
    base = args[1].is_string() ? args[1].get<std::string>() : "[object Object]";
    options = toOptions(args[2]);
  }
  if (input.is_object()) {
    // A dictionary brings its base in its own baseURL key, so a separate one makes the binding
    // throw.
    if (base) return Call{std::nullopt, true};
    return Call{UrlPattern::fromInit(toInit(input), options)};
  }
  return Call{UrlPattern::parse(input.get<std::string>(), base, options)};
}

// Callers pass names from kComponents; any other name falls through to the hash.
const std::string& componentOf(const UrlPattern& pattern, std::string_view name) {
  if (name == "protocol") return pattern.protocol();
  if (name == "username") return pattern.username();
  if (name == "password") return pattern.password();
  if (name == "hostname") return pattern.hostname();
  if (name == "port") return pattern.port();
  if (name == "pathname") return pattern.pathname();
  if (name == "search") return pattern.search();
  return pattern.hash();
}

// The reference points into `result`, which must outlive its use. As above, an unknown name yields
// the hash.
const UrlPatternComponentResult& componentOf(const UrlPatternResult& result, std::string_view name) {
  if (name == "protocol") return result.protocol;
  if (name == "username") return result.username;
  if (name == "password") return result.password;
  if (name == "hostname") return result.hostname;
  if (name == "port") return result.port;
  if (name == "pathname") return result.pathname;
  if (name == "search") return result.search;
  return result.hash;
}

// A row without `key` counts as having an empty list.
bool listed(const json& row, const char* key, std::string_view component) {
  if (!row.contains(key)) return false;
  for (const auto& c : row.at(key)) {
    if (c == component) return true;
  }
  return false;
}

// The pattern string a row expects for `component`: given in expected_obj,
// or else derived from the arguments as the web-platform-tests harness does.
std::string expectedPatternString(const json& row, std::string_view component) {
  // The first rule that applies decides, so the order matters: expected_obj, the exactly empty
  // list, the row's own argument, an earlier component in the dictionary, the base URL, and
  // finally "*".
  if (row.contains("expected_obj") && row.at("expected_obj").contains(component)) {
    return row.at("expected_obj").at(component).get<std::string>();
  }
  if (listed(row, "exactly_empty_components", component)) return "";
  const json& args = row.at("pattern");
  const bool dict = !args.empty() && args[0].is_object();
  // An empty string in the dictionary does not settle the matter here; the later rules then
  // decide.
  if (dict && args[0].contains(component) && !args[0].at(component).get<std::string>().empty()) {
    return args[0].at(component).get<std::string>();
  }
  static const std::map<std::string_view, std::vector<std::string_view>> kEarlier = {
      {"protocol", {}},
      {"username", {}},
      {"password", {}},
      {"hostname", {"protocol"}},
      {"port", {"protocol", "hostname"}},
      {"pathname", {"protocol", "hostname", "port"}},
      {"search", {"protocol", "hostname", "port", "pathname"}},
      {"hash", {"protocol", "hostname", "port", "pathname", "search"}},
  };
  if (dict) {
    for (std::string_view earlier : kEarlier.at(component)) {
      // Only presence counts, so an earlier component given as "" blocks the base too.
      if (args[0].contains(earlier)) return "*";
    }
  }
  std::optional<std::string> baseString;
  // The dictionary's own baseURL goes before a string in second place, and an empty one is
  // ignored.
  if (dict && args[0].contains("baseURL") && !args[0].at("baseURL").get<std::string>().empty()) {
    baseString = args[0].at("baseURL").get<std::string>();
  } else if (args.size() > 1 && args[1].is_string()) {
    baseString = args[1].get<std::string>();
  }
  // The user name and password are not inherited: even with a base they end at "*".
  if (baseString && component != "username" && component != "password") {
    auto base = parseUrl(*baseString);
    // Returned as the expected string, so that the reported mismatch names the cause.
    if (!base) return "<base URL does not parse>";
    if (component == "protocol") return base->scheme;
    if (component == "hostname") return base->hostname();
    if (component == "port") return base->portString();
    if (component == "pathname") return base->pathname();
    // The bare query is used, without the "?" that search() puts in front. A base without a query
    // gives "", not "*", because inheriting nothing still fixes the component.
    if (component == "search") return base->query.value_or("");
    return base->fragment.value_or("");
  }
  return "*";
}

// An empty result can mean either no match or a call the binding would refuse; `bindingError`
// tells them apart. It is reset first so that the caller's old value cannot leak through.
std::optional<UrlPatternResult> execInputs(const UrlPattern& pattern, const json& inputs, bool& bindingError) {
  bindingError = false;
  if (inputs.empty()) return pattern.exec(UrlPatternInit{});
  if (inputs[0].is_object()) {
    if (inputs.size() > 1) {
      bindingError = true;  // a dictionary together with a base URL
      return std::nullopt;
    }
    return pattern.exec(toInit(inputs[0]));
  }
  const std::string url = inputs[0].get<std::string>();
  if (inputs.size() > 1) return pattern.exec(url, inputs[1].get<std::string>());
  return pattern.exec(url);
}

// Has no binding error of its own and would ignore a base beside a dictionary, so it is called
// only after execInputs has left the flag false.
bool testInputs(const UrlPattern& pattern, const json& inputs) {
  if (inputs.empty()) return pattern.test(UrlPatternInit{});
  if (inputs[0].is_object()) return pattern.test(toInit(inputs[0]));
  const std::string url = inputs[0].get<std::string>();
  if (inputs.size() > 1) return pattern.test(url, inputs[1].get<std::string>());
  return pattern.test(url);
}

// Gives both sides one comparable text. The map sorts by name, so the order is fixed, and an unset
// group prints as a bare undefined, distinct from the quoted string "undefined": {"0": "a", "x":
// undefined}.
std::string describeGroups(const std::map<std::string, std::optional<std::string>>& groups) {
  std::string out = "{";
  for (const auto& [name, value] : groups) {
    if (out.size() > 1) out += ", ";
    out += asJson(name) + ": " + (value ? asJson(*value) : "undefined");
  }
  return out + "}";
}

// A component missing from expected_match is still checked: its input must be empty, and its
// groups must be {"0": ""}, or none at all if the row lists it as exactly empty.
void checkMatch(const json& row, const UrlPatternResult& result, Problems& problems) {
  const json& expectedMatch = row.at("expected_match");
  for (const char* component : kComponents) {
    std::string expectedInput;
    std::map<std::string, std::optional<std::string>> expectedGroups;
    if (expectedMatch.contains(component)) {
      const json& expected = expectedMatch.at(component);
      expectedInput = expected.at("input").get<std::string>();
      for (const auto& [name, value] : expected.at("groups").items()) {
        // null in the data stands for undefined: a group that took no part
        expectedGroups[name] = value.is_null() ? std::nullopt : std::optional<std::string>(value.get<std::string>());
      }
    } else if (!listed(row, "exactly_empty_components", component)) {
      expectedGroups["0"] = "";  // the default "*" pattern matched the empty input
    }
    const UrlPatternComponentResult& actual = componentOf(result, component);
    // Copied into the same sorted map type as the expected groups, so that the order in the result
    // cannot cause a mismatch.
    std::map<std::string, std::optional<std::string>> actualGroups(actual.groups.begin(), actual.groups.end());
    problems.expectEqual(std::string("exec ") + component + " input", expectedInput, actual.input);
    problems.expectEqual(std::string("exec ") + component + " groups", describeGroups(expectedGroups),
                         describeGroups(actualGroups));
  }
}

// Each way through the loop body records its row once before moving on; a row left out would be
// missing from the totals, and a known difference for it would be reported as not in the data.
TEST(WptUrlPattern, UrlPatternTestData) {
  const json data = wpt::loadData("urlpatterntestdata.json");
  wpt::Suite suite("urlpatterntestdata.json");
  for (size_t i = 0; i < data.size(); ++i) {
    const json& row = data[i];
    const json inputs = row.value("inputs", json::array());
    // Known differences are matched by this exact text, so changing its format orphans their
    // entries. The ordered JSON type keeps the keys in file order.
    const std::string label = "pattern " + row.at("pattern").dump() + " inputs " + inputs.dump();
    Problems problems;
    // expected_obj is either the string "error" or an object of components; a missing one becomes
    // null, which is not equal to "error".
    const bool constructorThrows = row.value("expected_obj", json()) == "error";
    Call call = construct(row.at("pattern"));
    if (call.bindingError) {
      if (!constructorThrows) problems.add("the arguments make the binding throw, but the row expects a pattern");
      suite.record(i, label, problems);
      continue;
    }
    Result<UrlPattern>& pattern = *call.pattern;
    if (constructorThrows) {
      if (pattern) problems.add("expected a constructor error, got a pattern");
      suite.record(i, label, problems);
      continue;
    }
    if (!pattern) {
      problems.add("expected a pattern, got " + pattern.error().message);
      suite.record(i, label, problems);
      continue;
    }
    for (const char* component : kComponents) {
      problems.expectEqual(component, expectedPatternString(row, component), componentOf(*pattern, component));
    }
    const json& expectedMatch = row.at("expected_match");
    bool bindingError = false;
    const auto result = execInputs(*pattern, inputs, bindingError);
    // Only a refused call satisfies "error"; a plain failure to match does not.
    if (expectedMatch == "error") {
      if (!bindingError) problems.add("expected test()/exec() to throw");
    } else if (bindingError) {
      problems.add("the inputs make the binding throw, but the row expects a result");
    } else {
      // An object describes the match; other values, such as null, mean that none is expected.
      const bool shouldMatch = expectedMatch.is_object();
      // Checked apart from exec(), so a disagreement between the two shows up in the row.
      if (testInputs(*pattern, inputs) != shouldMatch) {
        problems.add(std::string("test(): expected ") + (shouldMatch ? "true" : "false"));
      }
      if (shouldMatch && !result) {
        problems.add("exec(): expected a match, got null");
      } else if (!shouldMatch && result) {
        problems.add("exec(): expected null, got a match");
      } else if (result) {
        checkMatch(row, *result, problems);
      }
    }
    suite.record(i, label, problems);
  }
}

}  // namespace
}  // namespace ph::web
