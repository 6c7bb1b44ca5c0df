/*
 * Covers the content built into the program, from the generator that compresses the fallback page
 * into a source file to the store that looks entries up and decompresses them. The generator tests
 * run the real Python script and decode the bytes it wrote. The store tests fill a table through a
 * builder, where file() compresses its text and raw() stores bytes as given, which is how damaged
 * entries are made. The table owns the bytes that the store reads in place, so it must outlive the
 * store.
 */
#include "shell/embedded_content_store.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/content_tables.h"

namespace ph::shell {
namespace {

// U+FFFD, the replacement character, in UTF-8: what a byte that is not valid UTF-8 is expected to
// turn into.
const std::string kFffd = "\xEF\xBF\xBD";

std::string page() {
  // Built once and then copied out. Initialising a local static is thread safe, which matters
  // because the concurrent test calls this from its threads.
  static const std::string p = test::fallbackPage();
  return p;
}

// ---- the fallback page and its generator ------------------------------------

TEST(FallbackPage, HasTheFiveLines) {
  std::string p = test::fallbackPage("https://hall.varnel.com/");
  std::vector<std::string> lines;
  std::size_t start = 0;
  // start moves just past each line feed, so it equals the text's length only if the page ends
  // with one. Text after the last line feed would not be in lines, hence the separate check below.
  for (std::size_t nl; (nl = p.find('\n', start)) != std::string::npos; start = nl + 1) {
    lines.push_back(p.substr(start, nl - start));
  }
  EXPECT_EQ(start, p.size()) << "text after the last line feed";
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\">");
  EXPECT_EQ(lines[1], "<meta http-equiv=\"refresh\" content=\"0;url=https://hall.varnel.com/\">");
  EXPECT_EQ(lines[2], "<title>PelorinHall</title></head>");
  EXPECT_EQ(lines[3],
            "<body style=\"font-family:-apple-system,PingFang SC,sans-serif;background:#0b0f14;"
            "color:#e9f3ee;display:flex;align-items:center;justify-content:center;height:100vh;"
            "margin:0\">");
  EXPECT_EQ(lines[4],
            "<div style=\"text-align:center\"><div style=\"font-size:46px\">\xF0\x9F\xA6\x90</div>"
            "<p>\xE6\xAD\xA3\xE5\x9C\xA8\xE6\x89\x93\xE5\xBC\x80PelorinHall\xE2\x80\xA6</p>"
            "</div></body></html>");
  EXPECT_EQ(p.find('\r'), std::string::npos);
}

// Runs tools/gen_content.py and reads the stored bytes back out of the
// generated source.
struct Generated {
  int status = -1;
  std::string source;
  std::vector<std::uint8_t> bytes;
};

// The URL goes into a shell command between single quotes. Spaces, double quotes and angle
// brackets pass through unchanged, but a URL given here must not contain a single quote.
Generated runGenerator(const std::string& url) {
  namespace fs = std::filesystem;
  // The process id and a random number keep test processes running side by side out of each
  // other's folder.
  fs::path dir = fs::temp_directory_path() /
                 ("ph_gen_content_" + std::to_string(::getpid()) + "_" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  fs::path out = dir / "content.cpp";
  std::string cmd = "python3 '" PH_SOURCE_DIR "/tools/gen_content.py' --page '" PH_SOURCE_DIR
                    "/assets/index.html' --remote-url '" +
                    url + "' --out '" + out.string() + "' 2>/dev/null";
  Generated g;
  g.status = std::system(cmd.c_str());
  // If the generator wrote no file, the stream yields nothing, both searches below fail, and the
  // bytes stay empty.
  std::ifstream in(out);
  std::stringstream ss;
  ss << in.rdbuf();
  g.source = ss.str();
  std::size_t open = g.source.find("kIndexHtml[] = {");
  std::size_t close = g.source.find("};", open);
  if (open != std::string::npos && close != std::string::npos) {
    // Only the text of the array is searched, so hex numbers elsewhere in the source are not taken
    // for page bytes. The pattern expects two lower-case digits per byte; other spellings would be
    // skipped.
    std::string body = g.source.substr(open, close - open);
    std::regex hex("0x([0-9a-f]{2})");
    for (auto it = std::sregex_iterator(body.begin(), body.end(), hex); it != std::sregex_iterator(); ++it) {
      g.bytes.push_back(static_cast<std::uint8_t>(std::stoi((*it)[1], nullptr, 16)));
    }
  }
  // Everything needed is in memory by now, so the folder can go whether the run succeeded or not.
  fs::remove_all(dir);
  return g;
}

TEST(ContentGenerator, StoresThePageCompressedUnderIndexHtml) {
  Generated g = runGenerator("https://hall.varnel.com/");
  ASSERT_EQ(g.status, 0);
  EXPECT_NE(g.source.find("{\"/index.html\", kIndexHtml}"), std::string::npos);
  EXPECT_NE(g.source.find("const ph::shell::ContentTable& contentTable()"), std::string::npos);
  ASSERT_FALSE(g.bytes.empty());
  std::optional<std::string> text = brotliDecompress(g.bytes);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, test::fallbackPage("https://hall.varnel.com/"));
  EXPECT_LT(g.bytes.size(), text->size());

  // A second address shows that the page follows the argument and has no address fixed in it.
  Generated other = runGenerator("https://127.0.0.1:8443/");
  ASSERT_EQ(other.status, 0);
  EXPECT_EQ(brotliDecompress(other.bytes), test::fallbackPage("https://127.0.0.1:8443/"));
}

TEST(ContentGenerator, RefusesAnOriginThatWouldBreakThePage) {
  // The address ends up inside a quoted HTML attribute, so a quote, a space or an angle bracket
  // has to be refused, and so does a scheme such as ftp. The refusal shows as a non-zero exit
  // status.
  for (std::string bad : {"https://x/\"><script>", "https://x/ y", "ftp://x/", "https://x/<"}) {
    EXPECT_NE(runGenerator(bad).status, 0) << bad;
  }
}

// ---- makeKey ------------------------------------------------------------------

TEST(MakeKey, PutsOneSlashInFrontAndChangesNothingElse) {
  // A path that already starts with a slash is left alone, even "//a". Dots, letter case and
  // doubled slashes stay as they are, so a key made from "a/../b" does not match an entry "/b".
  const std::pair<std::string, std::string> cases[] = {
      {"", "/"},
      {"index.html", "/index.html"},
      {"/index.html", "/index.html"},
      {"//a", "//a"},
      {"a/../b", "/a/../b"},
      {"./A.HTML", "/./A.HTML"},
      {"a//b/", "/a//b/"},
      {"\xFF"
       "x",
       "/" + kFffd + "x"},
      {"\xE6\xAD\xA3", "/\xE6\xAD\xA3"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(makeKey(in), want) << in;
}

// ---- get ------------------------------------------------------------------------

std::vector<std::uint8_t> truncated(std::vector<std::uint8_t> v, std::size_t keep) {
  // keep must not exceed the current size, since resize would then append zeros instead of
  // cutting.
  v.resize(keep);
  return v;
}

std::string bigText() {
  // Incompressible enough that the stored form spans several 4096-byte
  // input pieces and the output many output pieces.
  std::mt19937 rng(7);
  std::string s;
  // The fixed seed gives the same letters on every run. One of 26 random letters carries about 4.7
  // bits, so 60000 of them need about 35000 bytes when stored.
  for (int i = 0; i < 60000; ++i) s.push_back(static_cast<char>('a' + rng() % 26));
  return s;
}

TEST(EmbeddedContentStore, GetDecompressesExactKeysOnly) {
  test::OwnedContentTable t;
  std::vector<std::uint8_t> good = test::brotliCompress(page());
  std::vector<std::uint8_t> badStart = good;
  badStart[0] = 0xFF;
  std::string big = bigText();
  std::vector<std::uint8_t> bigStored = test::brotliCompress(big);
  // Guards the test itself: a better ratio that brought the stored form under 12288 bytes would no
  // longer exercise several input pieces.
  ASSERT_GT(bigStored.size(), 3 * 4096u);
  t.file("/index.html", page())
      .file("/big.txt", big)
      .file("/empty.txt", "")
      .raw("/junk.html", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'})
      .raw("/bad-start.html", badStart)
      .raw("/half.html", truncated(good, good.size() / 2))
      .raw("/big-cut.txt", truncated(bigStored, bigStored.size() - 1))
      .raw("/no-bytes", {});
  auto store = t.store();

  EXPECT_EQ(store->get("/index.html"), page());
  EXPECT_EQ(store->get("/big.txt"), big);
  // An empty file is found and gives an empty string. "/no-bytes" below is different: zero stored
  // bytes are not a complete Brotli stream, so it counts as absent.
  EXPECT_EQ(store->get("/empty.txt"), std::string());
  // Wrong keys and damaged entries give the same answer. "/big-cut.txt" lacks only its last byte,
  // so most of it could be decompressed, yet no partial text may come out.
  for (const char* absent : {"index.html", "/index.htm", "/INDEX.HTML", "/index.html/", "//index.html", "", "/",
                             "/junk.html", "/bad-start.html", "/half.html", "/big-cut.txt", "/no-bytes"}) {
    EXPECT_FALSE(store->get(absent).has_value()) << absent;
  }
  EXPECT_EQ(store->get(makeKey("index.html")), page());
  // Nothing is cached, and every call gives the same bytes.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(store->get("/index.html"), page());
}

TEST(EmbeddedContentStore, IterGivesTheStoredBytesInTableOrder) {
  test::OwnedContentTable t;
  t.file("/b.txt", "b").file("/a.txt", "a").raw("/c", {1, 2, 3});
  const ContentTable& table = t.table();
  EmbeddedContentStore store(table);
  std::span<const ContentEntry> entries = store.entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].key, "/b.txt");
  EXPECT_EQ(entries[1].key, "/a.txt");
  EXPECT_EQ(entries[2].key, "/c");
  // Equal pointers show that the store hands out the table's own bytes and not a copy.
  EXPECT_EQ(entries[0].data.data(), table.entries[0].data.data());  // in place, compressed
  EXPECT_EQ(std::vector<std::uint8_t>(entries[2].data.begin(), entries[2].data.end()),
            (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(EmbeddedContentStore, CspHashesAreGlobalThenThePagesOwn) {
  test::OwnedContentTable t;
  t.file("/index.html", page())
      .globalHash(CspHashKind::Script, "'sha256-g1'")
      .globalHash(CspHashKind::Style, "'sha256-g2'")
      .pageHash("/index.html", CspHashKind::Style, "'sha256-p1'")
      .pageHash("/index.html", CspHashKind::Script, "'sha256-p2'")
      .pageHash("/other.html", CspHashKind::Script, "'sha256-o1'");
  auto store = t.store();
  auto sources = [](const std::vector<CspHash>& hs) {
    std::vector<std::string> out;
    for (const CspHash& h : hs) out.emplace_back(h.source);
    return out;
  };
  // Each group keeps the order in which it was added, and the hash belonging to "/other.html" must
  // not show up here.
  EXPECT_EQ(sources(store->cspHashes("/index.html")),
            (std::vector<std::string>{"'sha256-g1'", "'sha256-g2'", "'sha256-p1'", "'sha256-p2'"}));
  // A page without hashes of its own still gets the global ones.
  EXPECT_EQ(sources(store->cspHashes("/none.html")), (std::vector<std::string>{"'sha256-g1'", "'sha256-g2'"}));
  // Index 2 is the page's first own hash, 'sha256-p1', so the kind has to travel with its source.
  EXPECT_EQ(store->cspHashes("/index.html")[2].kind, CspHashKind::Style);

  test::OwnedContentTable empty;
  empty.file("/index.html", page());
  EXPECT_TRUE(empty.store()->cspHashes("/index.html").empty());
}

// ---- resolve ------------------------------------------------------------------------

struct ResolveCase {
  // What goes in, followed by the decoded path reported back and the table key that finally served
  // it.
  std::string rawPath;
  std::string requestPath;
  std::string matchedKey;
};

// One trailing slash is removed, then the leading one, an empty rest becomes "index.html", and
// only then are percent escapes decoded. The result is tried as it is, with ".html", with
// "/index.html", and last as the root page. For "/guide/" this gives "guide": "/guide" and
// "/guide.html" are absent, so "/guide/index.html" answers.
TEST(EmbeddedContentStore, ResolveNormalisesAndFallsBackInOrder) {
  test::OwnedContentTable t;
  std::vector<std::uint8_t> good = test::brotliCompress("<p>broken</p>");
  // "/broken.html" is cut short and "/broken.html.html" is not Brotli, so the first two candidates
  // for that path both exist and both fail, and the search has to go on to the root page.
  t.file("/index.html", page())
      .file("/app.js", "js")
      .file("/docs.html", "docs page")
      .file("/docs/index.html", "docs index")
      .file("/guide/index.html", "guide index")
      .file("/%zz", "percent")
      .file("/a b.txt", "space")
      .raw("/broken.html", truncated(good, good.size() - 2))
      .raw("/broken.html.html", {'x', 'y', 'z'});
  auto store = t.store();

  const std::string longPath = "/" + std::string(100000, 'a');
  const ResolveCase cases[] = {
      {"", "index.html", "/index.html"},
      {"/", "index.html", "/index.html"},
      {"//", "", "/index.html"},  // "/" decodes to "", tried as "/", "/.html", "/index.html"
      {"/index.html", "index.html", "/index.html"},
      {"/index", "index", "/index.html"},              // second candidate
      {"/missing.css", "missing.css", "/index.html"},  // fourth candidate
      {"/app.js", "app.js", "/app.js"},
      {"app.js", "app.js", "/app.js"},
      {"/docs", "docs", "/docs.html"},            // ".html" before "/index.html"
      {"/docs/", "docs", "/docs.html"},           // one trailing "/" removed first
      {"/guide/", "guide", "/guide/index.html"},  // third candidate
      {"/guide//", "guide/", "/index.html"},      // only one "/" is removed
      {"/docs%2F", "docs/", "/index.html"},       // decoded after the "/" rule
      {"/%69ndex.html", "index.html", "/index.html"},
      {"/%zz", "%zz", "/%zz"},
      {"/%a", "%a", "/index.html"},
      {"/a%20b.txt", "a b.txt", "/a b.txt"},
      {"/%FF%FE", kFffd + kFffd, "/index.html"},
      {"/\xC3(", kFffd + "(", "/index.html"},
      {"/%00", std::string(1, '\0'), "/index.html"},
      {"/../index.html", "../index.html", "/index.html"},  // no "." / ".." resolution
      {"/a/../app.js", "a/../app.js", "/index.html"},
      {"/APP.JS", "APP.JS", "/index.html"},
      {"/broken.html", "broken.html", "/index.html"},  // damaged entries act as absent
      {longPath, longPath.substr(1), "/index.html"},
  };
  for (const ResolveCase& c : cases) {
    // Cut to 40 characters because one of the paths is 100001 long and would flood the failure
    // output.
    SCOPED_TRACE(c.rawPath.substr(0, 40));
    host::Resolution r = store->resolve(c.rawPath);
    EXPECT_EQ(r.requestPath, c.requestPath);
    ASSERT_TRUE(r.content.ok());
    EXPECT_EQ(r.content->matchedKey, c.matchedKey);
    EXPECT_EQ(r.content->bytes, store->get(c.matchedKey));
  }
}

TEST(EmbeddedContentStore, ResolveWithoutIndexReportsTheRequestPath) {
  test::OwnedContentTable t;
  // With the root page damaged, even the last candidate fails, which is the one way to reach the
  // error in this test.
  t.file("/x/y.js", "js").raw("/index.html", {0xFF, 0xFF});  // present but damaged
  auto store = t.store();
  // The message carries the decoded path without its outer slashes: "/%zz/" is reported as "%zz",
  // its malformed escape untouched.
  const std::pair<std::string, std::string> cases[] = {
      {"/x/y.css", "x/y.css"},
      {"", "index.html"},
      {"/%E6%AD%A3", "\xE6\xAD\xA3"},
      {"/%zz/", "%zz"},
  };
  for (const auto& [raw, requestPath] : cases) {
    host::Resolution r = store->resolve(raw);
    EXPECT_EQ(r.requestPath, requestPath);
    ASSERT_FALSE(r.content.ok());
    EXPECT_EQ(r.content.error().message, "asset not found: " + requestPath);
  }
  EXPECT_TRUE(store->resolve("/x/y.js").content.ok());
}

TEST(EmbeddedContentStore, ConcurrentGetsSeeTheSameBytes) {
  test::OwnedContentTable t;
  t.file("/index.html", page());
  auto store = t.store();
  std::vector<std::thread> threads;
  // Each thread counts in its own element, so the counters need no lock. They are read only after
  // every thread has been joined.
  std::vector<int> mismatches(4, 0);
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&, i] {
      for (int n = 0; n < 200; ++n) {
        // "/x" is not in the table, so each call walks through all the candidates before it
        // decompresses the root page.
        if (store->resolve("/x").content->bytes != page()) ++mismatches[i];
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(mismatches, (std::vector<int>{0, 0, 0, 0}));
}

}  // namespace
}  // namespace ph::shell
