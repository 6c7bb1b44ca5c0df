/*
 * Checks how a media type is found from two sources: the signature table, which looks at the
 * leading bytes of a body, and the extension table, which looks at the end of a path. Most
 * signature tests go through sniff(), while two inspect the rows of signatureTable() directly, one
 * of them calling matches() row by row. The last test covers mediaTypeFor(), where both sources
 * meet and their precedence matters. Many bodies contain zero bytes, so they are written with the
 * s suffix; converted from a plain literal, such a string would end at its first zero.
 */
#include "web/content_sniff.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ph::web {
namespace {

using namespace std::string_literals;

// Copies the view into a string of its own, so the result does not depend on what the view points
// to. An empty optional still means that no row matched.
std::optional<std::string> sniff(const std::string& body) {
  std::optional<std::string_view> m = sniffMediaType(body);
  return m ? std::optional<std::string>(std::string(*m)) : std::nullopt;
}

// The order of the rows is part of the contract: indices 0 to 94 are binary and 95 to 97 are text.
// Adding a binary row means changing the numbers here and the loop bound of 95 in the HTML and XML
// test below.
TEST(SignatureTable, Has95BinaryRowsThenTheThreeTextRows) {
  std::span<const Signature> table = signatureTable();
  // Must be an ASSERT: going on with a shorter table would index past its end.
  ASSERT_EQ(table.size(), 98u);
  EXPECT_EQ(table[95].mediaType, "text/html");
  EXPECT_EQ(table[95].extension, "html");
  EXPECT_EQ(table[96].mediaType, "text/xml");
  EXPECT_EQ(table[96].extension, "xml");
  EXPECT_EQ(table[97].mediaType, "text/x-shellscript");
  EXPECT_EQ(table[97].extension, "sh");
  for (std::size_t i = 0; i < 95; ++i) {
    EXPECT_FALSE(table[i].pattern.empty()) << i;
    // An empty mask means that the pattern counts in full. Otherwise there must be one mask byte
    // for each pattern byte, which patternSample() relies on when it indexes both with the same i.
    EXPECT_TRUE(table[i].mask.empty() || table[i].mask.size() == table[i].pattern.size()) << i;
    EXPECT_FALSE(table[i].extension.empty()) << i;
  }
}

// The name only labels a failure, since the body itself is mostly unprintable.
struct Sample {
  const char* name;
  std::string body;
  const char* mediaType;
};

// Leading bytes of real files of each family.
std::vector<Sample> samples() {
  // The first 6 bytes and 22 zeros place "OpusHead" at offset 28. The body also starts with "OggS"
  // like the plain ogg sample, so the more specific type has to win.
  std::string opus = "OggS\0\x02"s + std::string(22, '\0') + "OpusHead\x01\x02"s;
  std::string webm =
      "\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\xF7\x81\x01\x42\xF2\x81\x04"
      "\x42\xF3\x81\x08\x42\x82\x84webm\x42\x87\x81\x04"s;
  // "matroska" starts at offset 12 here, while "webm" starts at offset 24 above, so the two
  // samples also cover a type name at different distances from the start.
  std::string mkv = "\x1A\x45\xDF\xA3\xA3\x42\x86\x81\x01\x42\x82\x88matroska\x42\x87\x81\x04"s;
  // A ZIP local file header is 30 bytes long: 10 bytes, 16 filler bytes and 4 bytes holding the
  // name length 8 and extra length 0. The name "mimetype" therefore starts at offset 30 and its
  // content at 38, which is what tells epub and odt from a plain zip.
  std::string epub =
      "PK\x03\x04\x0A\0\0\0\0\0"s + std::string(16, '\x01') + "\x08\0\0\0"s + "mimetypeapplication/epub+zip";
  std::string odt = "PK\x03\x04\x0A\0\0\0\0\0"s + std::string(16, '\x01') + "\x08\0\0\0"s +
                    "mimetypeapplication/vnd.oasis.opendocument.text";
  // Some literals are split because a hex escape swallows every hex digit after it: in "\x18"
  // followed by "Exif", the E would otherwise join the escape. Several samples share a beginning
  // on purpose, such as cr2 with tiff le, deb with ar, and webp with avi and wav.
  return {
      {"png", "\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR"s, "image/png"},
      {"jpeg jfif", "\xFF\xD8\xFF\xE0\0\x10JFIF\0"s, "image/jpeg"},
      {"jpeg exif",
       "\xFF\xD8\xFF\xE1\0\x18"
       "Exif"s,
       "image/jpeg"},
      {"gif87a", "GIF87a\x01\0\x01\0"s, "image/gif"},
      {"gif89a", "GIF89a\x01\0\x01\0\x80\0\0"s, "image/gif"},
      {"webp", "RIFF\x24\x01\0\0WEBPVP8 "s, "image/webp"},
      {"bmp", "BM\x36\x10\0\0\0\0\0\0\x36\0\0\0"s, "image/bmp"},
      {"ico", "\0\0\x01\0\x01\0\x10\x10"s, "image/vnd.microsoft.icon"},
      {"tiff le", "II*\0\x08\0\0\0"s, "image/tiff"},
      {"tiff be", "MM\0*\0\0\0\x08"s, "image/tiff"},
      {"cr2", "II*\0\x10\0\0\0CR\x02\0"s, "image/x-canon-cr2"},
      {"psd", "8BPS\0\x01"s, "image/vnd.adobe.photoshop"},
      {"avif",
       "\0\0\0\x1C"
       "ftypavif\0\0\0\0"s,
       "image/avif"},
      {"heic",
       "\0\0\0\x18"
       "ftypheic\0\0\0\0"s,
       "image/heic"},
      {"jxl", "\xFF\x0A\xFA\x7F"s, "image/jxl"},
      {"mp4 isom",
       "\0\0\0\x20"
       "ftypisom\0\0\x02\0isomiso2"s,
       "video/mp4"},
      {"mp4 mp42",
       "\0\0\0\x18"
       "ftypmp42\0\0\0\0"s,
       "video/mp4"},
      {"mov",
       "\0\0\0\x14"
       "ftypqt  \0\0\x02\0"s,
       "video/quicktime"},
      {"3gp",
       "\0\0\0\x14"
       "ftyp3gp5\0\0\x02\0"s,
       "video/3gpp"},
      {"m4a",
       "\0\0\0\x20"
       "ftypM4A \0\0\0\0"s,
       "audio/x-m4a"},
      {"webm", webm, "video/webm"},
      {"mkv", mkv, "video/x-matroska"},
      {"avi",
       "RIFF\x10\0\0\0"
       "AVI LIST"s,
       "video/x-msvideo"},
      {"mpeg", "\0\0\x01\xBA\x44\0"s, "video/mpeg"},
      {"flv", "FLV\x01\x05\0\0\0\x09"s, "video/x-flv"},
      {"mp3 id3", "ID3\x04\0\0\0\0\0\x23"s, "audio/mpeg"},
      {"mp3 frame", "\xFF\xFB\x90\x64\0"s, "audio/mpeg"},
      {"aac adts", "\xFF\xF1\x50\x80"s, "audio/aac"},
      {"ogg", "OggS\0\x02\0\0\0\0\0\0\0\0"s, "audio/ogg"},
      {"opus", opus, "audio/opus"},
      {"flac", "fLaC\0\0\0\x22"s, "audio/x-flac"},
      {"wav", "RIFF\x24\x08\0\0WAVEfmt "s, "audio/x-wav"},
      {"aiff",
       "FORM\0\0\x10\0"
       "AIFFCOMM"s,
       "audio/aiff"},
      {"midi", "MThd\0\0\0\x06"s, "audio/midi"},
      {"amr", "#!AMR\n"s, "audio/amr"},
      {"woff", "wOFF\0\x01\0\0"s, "font/woff"},
      {"woff2", "wOF2\0\x01\0\0"s, "font/woff2"},
      {"ttf", "\0\x01\0\0\0\x0F\0\x80"s, "font/ttf"},
      {"otf", "OTTO\0\x0B\0\x80"s, "font/otf"},
      {"pdf", "%PDF-1.7\n%\xE2\xE3\xCF\xD3"s, "application/pdf"},
      {"rtf", "{\\rtf1\\ansi"s, "application/rtf"},
      {"ole", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0"s, "application/x-ole-storage"},
      {"epub", epub, "application/epub+zip"},
      {"odt", odt, "application/vnd.oasis.opendocument.text"},
      {"zip", "PK\x03\x04\x14\0\0\0\x08\0"s, "application/zip"},
      {"empty zip", "PK\x05\x06\0\0\0\0"s, "application/zip"},
      {"gzip", "\x1F\x8B\x08\0\0\0\0\0"s, "application/gzip"},
      {"bzip2", "BZh91AY&SY"s, "application/x-bzip2"},
      {"xz",
       "\xFD"
       "7zXZ\0\0\x04"s,
       "application/x-xz"},
      {"7z", "7z\xBC\xAF\x27\x1C\0\x04"s, "application/x-7z-compressed"},
      {"rar4", "Rar!\x1A\x07\0\xCF"s, "application/vnd.rar"},
      {"rar5", "Rar!\x1A\x07\x01\0\x33"s, "application/vnd.rar"},
      {"zstd", "\x28\xB5\x2F\xFD\x24\x05"s, "application/zstd"},
      {"deb", "!<arch>\ndebian-binary   "s, "application/vnd.debian.binary-package"},
      {"ar", "!<arch>\nlibfoo.o/       "s, "application/x-archive"},
      {"elf",
       "\x7F"
       "ELF\x02\x01\x01\0"s,
       "application/x-executable"},
      {"mach-o 64", "\xCF\xFA\xED\xFE\x07\0\0\x01"s, "application/x-mach-binary"},
      {"pe", "MZ\x90\0\x03\0\0\0"s, "application/vnd.microsoft.portable-executable"},
      {"wasm", "\0asm\x01\0\0\0"s, "application/wasm"},
      {"java class", "\xCA\xFE\xBA\xBE\0\0\0\x34"s, "application/java-vm"},
      {"sqlite", "SQLite format 3\0\x10\0"s, "application/vnd.sqlite3"},
  };
}

TEST(SignatureTable, RecognisesEachFormatFamily) {
  for (const Sample& s : samples()) EXPECT_EQ(sniff(s.body), s.mediaType) << s.name;
}

// Each body stops short of a signature or differs from it in a few bytes: the PNG one lacks the
// last of its 8 bytes, and "GIF88a" sits between the two valid versions. Expecting nullopt also
// shows that no text row picks them up.
TEST(SignatureTable, ShortOrNearMissBodiesPassNoBinaryRow) {
  const std::string cases[] = {
      ""s,
      "\x89PNG\r\n\x1A"s,
      "GIF88a"s,
      "RIFF\0\0\0\0WEBQ"s,
      "\xFF\xD8"s,
      "PK\x03"s,
      "\0\0\0\x20"
      "ftypxxxx"s,
      "\x01\x01\0\x20"
      "ftypisom"s,  // box size too large for an ftyp box
      "OggS"s.substr(0, 3),
      "plain words"s,
      "{\"json\": true}"s,
      "body { color: red }"s,
  };
  for (const std::string& body : cases) EXPECT_EQ(sniff(body), std::nullopt) << body;
}

// An empty mediaType means that no row, binary or text, may match the body.
struct TextCase {
  std::string body;
  std::optional<std::string> mediaType;
};

TEST(SignatureTable, TextRows) {
  std::vector<TextCase> cases;
  // Every HTML signature, in either case, with either terminator.
  for (std::string p : {"<!DOCTYPE HTML", "<HTML", "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV", "<FONT", "<TABLE",
                        "<A", "<STYLE", "<TITLE", "<B", "<BODY", "<BR", "<P", "<!--"}) {
    // Six bodies are built from each pattern. A pattern may be the beginning of another: "<br>"
    // fails "<b" because "r" is no terminator, and matches only through "<br".
    std::string lower = p;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    cases.push_back({p + " ", "text/html"});
    cases.push_back({lower + ">", "text/html"});
    cases.push_back({lower + ">rest of the page", "text/html"});
    cases.push_back({p, std::nullopt});             // nothing after the pattern
    cases.push_back({lower + "\t", std::nullopt});  // only space or ">" end it
    cases.push_back({lower + "x>", std::nullopt});
  }
  // The terminator rule explains several pairs: in "<!---->" the byte after "<!--" is "-", so it
  // fails, while "<!-- c -->" has a space there. The XML row needs no terminator, so "<?XmL"
  // matches at the very end of the body, and it skips whitespace and a complete byte order mark in
  // mixed order. The shell row needs one more byte after "#!" and skips nothing before it.
  const std::vector<TextCase> more = {
      {"\t\n\x0C\r <html>", "text/html"},
      {"<!DOCTYPE html>\n<html>", "text/html"},
      {"<!doctype HtMl>", "text/html"},
      {"<!DOCTYPE  html>", std::nullopt},
      {"\x0B<html>", std::nullopt},           // vertical tab is not skipped
      {"\xEF\xBB\xBF<html>"s, std::nullopt},  // the HTML row skips no BOM
      {"<br/>", std::nullopt},
      {"<b>bold</b>", "text/html"},
      {"<p>", "text/html"},
      {"<pre>", std::nullopt},
      {"<a href=x>", "text/html"},
      {"<abbr>", std::nullopt},
      {"<!---->", std::nullopt},
      {"<!-- c -->", "text/html"},
      {"<?xml version=\"1.0\"?>", "text/xml"},
      {"<?XmL", "text/xml"},
      {"<?xm", std::nullopt},
      {" \r\n<?xml ", "text/xml"},
      {"\xEF\xBB\xBF<?xml version"s, "text/xml"},
      {"\xFF\xFE<?xml"s, "text/xml"},
      {"\xFE\xFF<?xml"s, "text/xml"},
      {" \xEF\xBB\xBF\n<?xml"s, "text/xml"},
      {"\xEF\xBB<?xml"s, std::nullopt},
      {"<?xml-stylesheet", "text/xml"},
      {"#!/bin/sh\n", "text/x-shellscript"},
      {"#!x", "text/x-shellscript"},
      {"#!", std::nullopt},
      {" #!/bin/sh", std::nullopt},
      {"#AMR", std::nullopt},
      {"#!AMR\n", "audio/amr"},  // a binary row comes first
  };
  cases.insert(cases.end(), more.begin(), more.end());
  for (const TextCase& c : cases) EXPECT_EQ(sniff(c.body), c.mediaType) << c.body;
}

// A body that passes a binary row's pattern test (mask-free bytes zero).
std::string patternSample(const Signature& row) {
  // The leading zeros move the pattern to the offset where the row looks for it.
  std::string s(row.offset, '\0');
  for (std::size_t i = 0; i < row.pattern.size(); ++i) {
    // Without a mask, 0xFF keeps the whole pattern byte; a mask byte of 0 turns it into zero.
    auto m = row.mask.empty() ? 0xFF : static_cast<unsigned char>(row.mask[i]);
    s.push_back(static_cast<char>(static_cast<unsigned char>(row.pattern[i]) & m));
  }
  return s + std::string(64, 'w');
}

// Binary rows come before the text rows, so one that matched a page would hide its text/html or
// text/xml type.
TEST(SignatureTable, NoBinaryRowPassesABodyThatBeginsWithHtmlOrXml) {
  const std::string starts[] = {
      "<!DOCTYPE html>", "<html>",         "<p ",     "<b>", " <a>", "\n<!-- ", "<?xml", "\xEF\xBB\xBF<?xml"s,
      "\xFF\xFE<?xml"s,  "\xFE\xFF<?xml"s, "\t<?xml "};
  std::span<const Signature> table = signatureTable();
  for (std::size_t i = 0; i < 95; ++i) {
    const Signature& row = table[i];
    std::string sample = patternSample(row);
    for (const std::string& start : starts) {
      // The start of a page, followed by whatever the row looks for further in.
      std::string body = start + sample.substr(std::min(start.size(), sample.size()));
      // The start replaces the first bytes of the sample and the rest keeps its offsets. With
      // "<b>", a pattern at offset 3 or later stays intact, so such a row must refuse the body
      // because of something other than its pattern.
      EXPECT_FALSE(row.matches(body)) << i << " " << row.mediaType << " / " << start;
    }
  }
}

// Lookup is exact, including case and trailing spaces, and anything unknown, even the empty
// extension, becomes text/html. That includes "png" and "xml", whose types come from signatures
// instead.
TEST(ExtensionTable, MapsExactExtensions) {
  const std::pair<std::string, std::string> cases[] = {
      {"bin", "application/octet-stream"},
      {"css", "text/css"},
      {"less", "text/css"},
      {"sass", "text/css"},
      {"styl", "text/css"},
      {"csv", "text/csv"},
      {"html", "text/html"},
      {"ico", "image/vnd.microsoft.icon"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"json", "application/json"},
      {"jsonld", "application/ld+json"},
      {"mp4", "video/mp4"},
      {"rtf", "application/rtf"},
      {"svg", "image/svg+xml"},
      {"txt", "text/plain"},
      {"JS", "text/html"},
      {"htm", "text/html"},
      {"png", "text/html"},
      {"xml", "text/html"},
      {"", "text/html"},
      {"js ", "text/html"},
  };
  for (const auto& [ext, want] : cases) EXPECT_EQ(mediaTypeForExtension(ext), want) << ext;
}

// The same XML body gives image/svg+xml as "pic.svg" but text/xml as "pic.SVG", because the svg
// exception is case-sensitive too. For "dir.v1/file" the extension is "v1/file", which is unknown
// and so falls back to text/html.
TEST(MediaTypeFor, SignaturesFirstUnlessSvgThenExtension) {
  const std::string png = "\x89PNG\r\n\x1A\n\0\0"s;
  const std::string xml = "<?xml version=\"1.0\"?><svg/>";
  const struct {
    std::string path;
    std::string body;
    std::string want;
  } cases[] = {
      {"index.html", "<!DOCTYPE html>\n<html>", "text/html"},
      {"missing.js", "<!DOCTYPE html>\n<html>", "text/html"},
      {"app.js", "console.log(1)", "text/javascript"},
      {"pic.svg", xml, "image/svg+xml"},
      {"pic.svg", png, "image/svg+xml"},  // no sniffing at all for .svg
      {"pic.SVG", xml, "text/xml"},
      {"feed.xml", xml, "text/xml"},
      {"logo.png", png, "image/png"},
      {"logo.txt", png, "image/png"},
      {"noext", "plain words", "text/html"},
      {"dir.v1/file", "plain words", "text/html"},  // the text after the last "."
      {"a.b.css", "body{}", "text/css"},
      {"run.txt", "#!/bin/sh\n", "text/x-shellscript"},
      {"data.json", "{}", "application/json"},
      {"blob.bin", "", "application/octet-stream"},
      {"", "", "text/html"},
      {"x.", "abc", "text/html"},
  };
  for (const auto& c : cases) EXPECT_EQ(mediaTypeFor(c.path, c.body), c.want) << c.path;
}

}  // namespace
}  // namespace ph::web
