// Compares our URL parser with node's built-in URL (the same standard) over
// the generated corpus in url_node_corpus.txt: every input must give the
// same href and component getters, or fail in both; every setter case must
// leave the same URL.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "url_attributes.h"
#include "web/url/url.h"

namespace ph::web {
namespace {

using nlohmann::json;

// Builds the key for the label with 1001 accented letters; zero or a negative count gives an empty
// string.
std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Node 20's URL predates these changes of the URL Standard, which this parser
// follows (the web-platform-tests data in tests/wpt/ checks them).
const std::string kAsciiDomainsOnlyLowerCased =
    "an ASCII domain is only lower-cased now, its xn-- labels not decoded or checked; node still runs "
    "UTS #46 on a domain with an xn-- label and rejects the invalid punycode.";
// Both reason texts must stay above the map below. Objects at namespace scope are initialised in
// the order they are defined in the file, and the map copies these strings while it is being
// built.
const std::string kOpaquePathSpaceEncoded =
    "in an opaque path the space just before \"?\" or \"#\" is now percent-encoded (so that removing the "
    "query or fragment cannot leave a trailing space); node keeps it as a space.";

// Known, reasoned differences between node 20 (its URL is ada 2.9) and this
// parser, keyed by case label; a key ending in ".*" covers every setter case
// on that URL. Each entry says why node is the one that is wrong; these cases
// are still parsed above (no crash) and are checked by hand in url_test.cpp.
const std::map<std::string, std::string> kKnownNodeDifferences = {
    {"input \"http://xn--/\"", kAsciiDomainsOnlyLowerCased},
    {"input \"http://xn--a/\"", kAsciiDomainsOnlyLowerCased},
    {"input \"http://xn--a.b/\"", kAsciiDomainsOnlyLowerCased},
    {"input \"http://xn--zz/\"", kAsciiDomainsOnlyLowerCased},
    {"input \"data:text/plain,hello #frag\"", kOpaquePathSpaceEncoded},
    {"data:a  #x .*", kOpaquePathSpaceEncoded + " Every setter case on this URL differs by that alone."},
    {"input \"http://a/b c/\\\"d\\\"<e>`f`{g}|h^i[j]\"",
     "\"^\" is now in the path percent-encode set; node leaves it unencoded."},
    {"input \"http://\u0661.\u0662/\"",
     "U+0661/U+0662 are Arabic-Indic digits (Bidi class AN), so this is a Bidi domain name and "
     "CheckBidi applies RFC 5893 rule 1: a label must start with an L, R or AL character. ICU "
     "rejects it; node's own IDNA code skips that rule and returns xn--9hb.xn--bib."},
    {"input \"http://" + repeat("\u00e9", 1001) + ".com/\"",
     "not a node bug but an ICU limit: ICU's punycode converts at most 1000 code points per label "
     "and reports an error beyond that. Such a label is far over DNS's 63-byte limit; this parser "
     "rejects it, node accepts it. 1000 code points still agree (the line before)."},
    {"sc://h/p .host = \":8\"",
     "the host state meets ':' with an empty buffer: host-missing, return failure, so the URL is "
     "unchanged. Node instead clears the host and sets port 8 (sc://:8/p)."},
};

// Scans the map instead of calling find(), because a key may stand for a prefix. Dropping just the
// star keeps the dot, so "data:a  #x .*" matches labels that begin with "data:a  #x .". The size
// test keeps `size() - 2` from wrapping around on a short key. The caller records the key of the
// entry found, not the label.
std::map<std::string, std::string>::const_iterator findKnownDifference(const std::string& label) {
  for (auto it = kKnownNodeDifferences.begin(); it != kKnownNodeDifferences.end(); ++it) {
    const std::string& key = it->first;
    const bool prefix = key.size() >= 2 && key.compare(key.size() - 2, 2, ".*") == 0;
    if (prefix ? label.rfind(key.substr(0, key.size() - 1), 0) == 0 : label == key) return it;
  }
  return kKnownNodeDifferences.end();
}

// Returns what the command writes to standard output. `status` is the raw result of pclose(),
// where 0 means a normal exit with code 0, or -1 if the pipe could not be opened.
std::string runCommand(const std::string& command, int& status) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    status = -1;
    return output;
  }
  char chunk[65536];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, got);
  // Comes after reading to the end of the output, since pclose() closes the pipe and then waits
  // for the command to finish.
  status = pclose(pipe);
  return output;
}

// The result is compared as a whole object, so these names must be the same set the node script
// writes. Their order does not matter.
json components(const Url& url) {
  json out = json::object();
  for (const char* name : {"href", "origin", "protocol", "username", "password", "host", "hostname", "port", "pathname",
                           "search", "hash"}) {
    out[name] = test::getUrlAttribute(url, name);
  }
  return out;
}

TEST(UrlNodeComparison, CorpusMatchesNodeUrl) {
  int status = 0;
  runCommand("node --version 2>/dev/null", status);
  if (status != 0) GTEST_SKIP() << "node is not installed";

  const std::string dir = std::string(PH_SOURCE_DIR) + "/tests/unit/web/";
  const std::string output =
      runCommand("node '" + dir + "url_node_compare.js' '" + dir + "url_node_corpus.txt'", status);
  ASSERT_EQ(status, 0) << "node script failed";

  size_t cases = 0, parses = 0, failures = 0, setters = 0, mismatches = 0;
  std::set<std::string> knownSeen;
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    // A last line without a newline ends at the end of the output. `start` then moves one past the
    // size, which stops the loop.
    if (end == std::string::npos) end = output.size();
    const json line = json::parse(output.substr(start, end - start));
    start = end + 1;
    ++cases;

    json ours;
    std::string label;
    if (line.contains("input")) {
      const std::string input = line["input"];
      // dump() adds quotes and escapes, so a quote in the input shows up as \" in the label. Keys
      // in the map of known differences must be spelled the same way to match.
      label = "input " + json(input).dump();
      Result<Url> parsed = Error{};
      if (line.contains("base")) {
        const std::string base = line["base"];
        label += " base " + json(base).dump();
        auto baseUrl = parseUrl(base);
        // A base that does not parse makes the whole case a failure with the base's error, and the
        // input is not tried.
        parsed = baseUrl ? parseUrl(input, &*baseUrl) : Result<Url>(baseUrl.error());
      } else {
        parsed = parseUrl(input);
      }
      // Null stands for a failed parse, so two failures compare equal and a failure on one side
      // alone is a mismatch.
      ours = parsed ? components(*parsed) : json(nullptr);
      if (parsed) {
        ++parses;
      } else {
        ++failures;
        EXPECT_EQ(parsed.error().message.rfind("invalid URL: ", 0), 0u) << parsed.error().message;
      }
    } else {
      const std::string href = line["url"], name = line["set"], value = line["value"];
      label = href + " ." + name + " = " + json(value).dump();
      auto url = parseUrl(href);
      // A setter case needs a valid URL to start from; without one the whole test stops here.
      ASSERT_TRUE(url.ok()) << label;
      (void)test::setUrlAttribute(*url, name, value);
      // The setter's own result is ignored: what counts is the URL it leaves, which after a
      // rejected value should match node's as well.
      ours = components(*url);
      ++setters;
    }

    const json& theirs = line["result"];
    if (ours != theirs) {
      // The known differences are looked up only when the results differ, so an entry is marked as
      // seen only if it really excused something.
      const auto known = findKnownDifference(label);
      if (known != kKnownNodeDifferences.end()) {
        knownSeen.insert(known->first);
        continue;
      }
      ++mismatches;
      // Not fatal, so one run lists all the mismatches.
      ADD_FAILURE() << "line " << line["line"] << ": " << label << "\n  node: " << theirs.dump()
                    << "\n  ours: " << ours.dump();
    }
  }
  // Lower bounds, so that an emptied or shortened corpus cannot pass by giving the loop little to
  // do.
  EXPECT_GE(cases, 300u);
  EXPECT_GT(failures, 20u);
  EXPECT_GT(setters, 50u);
  EXPECT_EQ(mismatches, 0u);
  for (const auto& [label, reason] : kKnownNodeDifferences) {
    // Each entry must have been used in this run. It fails when node and this parser come to
    // agree, when its case leaves the corpus, or when the key is mistyped. A key ending in ".*"
    // needs one matching case, and further ones add nothing to the set.
    EXPECT_EQ(knownSeen.count(label), 1u) << "a known node difference no longer differs: " << label;
  }
  std::printf("url corpus: %zu cases (%zu parsed, %zu failures, %zu setters), %zu mismatches\n", cases, parses,
              failures, setters, mismatches);
}

}  // namespace
}  // namespace ph::web
