/*
 * Picks the media type of a body from its bytes, falling back on the extension in the request
 * path. mediaTypeFor() drives it: sniffMediaType() walks kTable and takes the first row whose
 * Signature::matches() passes; when none does, or when the path ends in ".svg",
 * mediaTypeForExtension() searches kExtensions. Row order is part of the logic, since several
 * formats share a prefix. The small predicates ahead of the table are the extra tests that some
 * rows name. No state is kept between calls, and the returned types view string literals, so they
 * outlive the body.
 */
#include "web/content_sniff.h"

#include <array>
#include <string_view>

#include "web/ascii.h"

namespace ph::web {

using namespace std::string_view_literals;

namespace {

// The size check comes first because substr() throws when the offset lies past the end; an offset
// equal to the size just gives an empty view.
bool at(std::string_view body, std::size_t offset, std::string_view text) {
  return body.size() >= offset && body.substr(offset).starts_with(text);
}

// Only the body is folded, so the pattern must be given in upper case: a lower-case letter in it
// could never match.
bool startsWithNoCase(std::string_view body, std::size_t offset, std::string_view upperPattern) {
  // The offset is compared before the subtraction, which is unsigned and would wrap to a huge
  // length for a short body.
  if (body.size() < offset || body.size() - offset < upperPattern.size()) return false;
  for (std::size_t i = 0; i < upperPattern.size(); ++i) {
    if (asciiUpper(body[offset + i]) != upperPattern[i]) return false;
  }
  return true;
}

// Vertical tab (0x0B) is not in the set, unlike in isspace().
bool isSniffSpace(char c) { return c == '\x09' || c == '\x0A' || c == '\x0C' || c == '\x0D' || c == '\x20'; }

// ---- text rows ----------------------------------------------------------

bool htmlText(std::string_view body) {
  // Some patterns are prefixes of others, but their order does not matter: "<body>" passes "<B",
  // is turned down because "o" follows, and the loop goes on to "<BODY".
  static constexpr std::string_view kPatterns[] = {
      "<!DOCTYPE HTML", "<HTML",  "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV", "<FONT", "<TABLE", "<A",
      "<STYLE",         "<TITLE", "<B",    "<BODY",   "<BR",     "<P",  "<!--"};
  std::size_t i = 0;
  while (i < body.size() && isSniffSpace(body[i])) ++i;
  for (std::string_view p : kPatterns) {
    if (!startsWithNoCase(body, i, p)) continue;
    std::size_t end = i + p.size();
    // A pattern counts only when a space or ">" comes right after it, so a body that stops there
    // does not pass. For "\n<html>" the scan starts at i = 1, end is 6 and body[6] is ">".
    if (end < body.size() && (body[end] == ' ' || body[end] == '>')) return true;
  }
  return false;
}

bool xmlText(std::string_view body) {
  std::size_t i = 0;
  // White space and byte order marks are skipped in any mix. Each pass either advances i or leaves
  // the loop, and i cannot run past the end because at() needs the whole mark to be present.
  for (;;) {
    if (i < body.size() && isSniffSpace(body[i])) {
      ++i;
    } else if (at(body, i, "\xEF\xBB\xBF"sv)) {
      i += 3;
    } else if (at(body, i, "\xFF\xFE"sv) || at(body, i, "\xFE\xFF"sv)) {
      i += 2;
    } else {
      break;
    }
  }
  return startsWithNoCase(body, i, "<?XML");
}

// At least one byte must follow "#!". A body that starts with "#!AMR" is taken by the audio/amr
// row before this test is reached.
bool shellScript(std::string_view body) { return body.size() >= 3 && body.starts_with("#!"); }

// ---- further tests of binary rows ---------------------------------------

// Matroska and WebM share the EBML header; the DocType element (ID 0x4282,
// one-byte size) near the start tells them apart.
bool webmDocType(std::string_view body) {
  std::string_view head = body.substr(0, 64);
  // The scan starts after the four magic bytes that the row's pattern has already checked, and the
  // bound keeps the size byte inside the 64-byte window.
  for (std::size_t i = 4; i + 2 < head.size(); ++i) {
    if (head[i] != '\x42' || head[i + 1] != '\x82') continue;
    auto size = static_cast<unsigned char>(head[i + 2]);
    // A set top bit marks a one-byte size whose low seven bits are the value: 0x84 means 4, the
    // length of "webm". The first 0x42 0x82 pair settles the answer, and on false the table goes
    // on to the Matroska row.
    if ((size & 0x80) == 0) return false;
    return (size & 0x7F) == 4 && at(body, i + 3, "webm");
  }
  return false;
}

// An Ogg page header takes 27 bytes plus one per segment, so with a single segment the first
// packet starts at byte 28.
bool opusHead(std::string_view body) { return at(body, 28, "OpusHead"); }
// A ZIP local file header has 30 fixed bytes, then the entry name, then its data. These tests
// therefore need the first entry to be "mimetype", stored uncompressed with no extra field in
// between; otherwise the body ends up as plain application/zip.
bool epubMime(std::string_view body) { return at(body, 30, "mimetypeapplication/epub+zip"); }
bool odtMime(std::string_view body) { return at(body, 30, "mimetypeapplication/vnd.oasis.opendocument.text"); }
bool odsMime(std::string_view body) { return at(body, 30, "mimetypeapplication/vnd.oasis.opendocument.spreadsheet"); }
bool odpMime(std::string_view body) { return at(body, 30, "mimetypeapplication/vnd.oasis.opendocument.presentation"); }

// ISO base media files: a box size whose two high bytes are zero, then
// "ftyp" and the major brand.
constexpr std::string_view kFtypMask = "\xFF\xFF\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"sv;
// The zero last byte lets any fourth brand character through, so "3gp4" and "3gp5" both pass the
// one video/3gpp row.
constexpr std::string_view kFtypMaskAnyLast = "\xFF\xFF\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x00"sv;
// RIFF / FORM containers: four-byte size between the magic and the form type.
constexpr std::string_view kContainerMask = "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv;

// The first passing row wins, so a narrower row must stand before the general one with the same
// prefix: CR2 before TIFF, WebM before Matroska, Opus before Ogg, EPUB and OpenDocument before
// ZIP, deb before ar. The sv suffix keeps zero bytes in the pattern's length. Some literals are
// split because a hex escape takes in every hex digit that follows: "\x00asm" in one piece would
// read the "a" as part of the escape.
const Signature kTable[] = {
    // executables and byte code
    {"application/wasm", "wasm", 0,
     "\x00"
     "asm"sv},
    {"application/x-executable", "elf", 0,
     "\x7F"
     "ELF"sv},
    {"application/vnd.microsoft.portable-executable", "exe", 0, "MZ"sv},
    {"application/x-mach-binary", "macho", 0, "\xFE\xED\xFA\xCE"sv},
    {"application/x-mach-binary", "macho", 0, "\xFE\xED\xFA\xCF"sv},
    {"application/x-mach-binary", "macho", 0, "\xCE\xFA\xED\xFE"sv},
    {"application/x-mach-binary", "macho", 0, "\xCF\xFA\xED\xFE"sv},
    {"application/java-vm", "class", 0, "\xCA\xFE\xBA\xBE"sv},
    {"application/vnd.android.dex", "dex", 0, "dex\n"sv},
    {"application/vnd.android.dey", "dey", 0, "dey\n"sv},
    {"application/x-llvm-bitcode", "bc", 0, "BC\xC0\xDE"sv},
    {"application/x-lua-bytecode", "luac", 0,
     "\x1B"
     "Lua"sv},
    // images
    {"image/png", "png", 0, "\x89PNG\r\n\x1A\n"sv},
    {"image/jpeg", "jpg", 0, "\xFF\xD8\xFF"sv},
    {"image/gif", "gif", 0, "GIF87a"sv},
    {"image/gif", "gif", 0, "GIF89a"sv},
    {"image/webp", "webp", 0, "RIFF\x00\x00\x00\x00WEBP"sv, kContainerMask},
    {"image/x-canon-cr2", "cr2", 0,
     "II*\x00\x10\x00\x00\x00"
     "CR"sv},
    {"image/tiff", "tif", 0, "II*\x00"sv},
    {"image/tiff", "tif", 0, "MM\x00*"sv},
    {"image/bmp", "bmp", 0, "BM"sv},
    {"image/vnd.microsoft.icon", "ico", 0, "\x00\x00\x01\x00"sv},
    {"image/x-win-bitmap", "cur", 0, "\x00\x00\x02\x00"sv},
    {"image/vnd.adobe.photoshop", "psd", 0, "8BPS"sv},
    {"image/jp2", "jp2", 0, "\x00\x00\x00\x0CjP  \r\n\x87\n"sv},
    {"image/jxl", "jxl", 0, "\x00\x00\x00\x0CJXL \r\n\x87\n"sv},
    {"image/jxl", "jxl", 0, "\xFF\x0A"sv},
    {"image/heic", "heic", 0,
     "\x00\x00\x00\x00"
     "ftypheic"sv,
     kFtypMask},
    {"image/heif", "heif", 0,
     "\x00\x00\x00\x00"
     "ftypmif1"sv,
     kFtypMask},
    {"image/avif", "avif", 0,
     "\x00\x00\x00\x00"
     "ftypavif"sv,
     kFtypMask},
    {"image/x-exr", "exr", 0, "\x76\x2F\x31\x01"sv},
    {"image/qoi", "qoi", 0, "qoif"sv},
    {"image/vnd.djvu", "djvu", 0,
     "AT&TFORM\x00\x00\x00\x00"
     "DJV"sv,
     "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF"sv},
    // video
    {"video/mp4", "mp4", 0,
     "\x00\x00\x00\x00"
     "ftypisom"sv,
     kFtypMask},
    {"video/mp4", "mp4", 0,
     "\x00\x00\x00\x00"
     "ftypiso2"sv,
     kFtypMask},
    {"video/mp4", "mp4", 0,
     "\x00\x00\x00\x00"
     "ftypmp41"sv,
     kFtypMask},
    {"video/mp4", "mp4", 0,
     "\x00\x00\x00\x00"
     "ftypmp42"sv,
     kFtypMask},
    {"video/mp4", "mp4", 0,
     "\x00\x00\x00\x00"
     "ftypavc1"sv,
     kFtypMask},
    {"video/mp4", "mp4", 0,
     "\x00\x00\x00\x00"
     "ftypdash"sv,
     kFtypMask},
    {"video/x-m4v", "m4v", 0,
     "\x00\x00\x00\x00"
     "ftypM4V "sv,
     kFtypMask},
    {"video/quicktime", "mov", 0,
     "\x00\x00\x00\x00"
     "ftypqt  "sv,
     kFtypMask},
    {"video/3gpp", "3gp", 0,
     "\x00\x00\x00\x00"
     "ftyp3gp\x00"sv,
     kFtypMaskAnyLast},
    {"video/webm", "webm", 0, "\x1A\x45\xDF\xA3"sv, {}, webmDocType},
    {"video/x-matroska", "mkv", 0, "\x1A\x45\xDF\xA3"sv},
    {"video/x-msvideo", "avi", 0,
     "RIFF\x00\x00\x00\x00"
     "AVI "sv,
     kContainerMask},
    {"video/x-ms-asf", "wmv", 0, "\x30\x26\xB2\x75\x8E\x66\xCF\x11"sv},
    {"video/mpeg", "mpg", 0, "\x00\x00\x01\xBA"sv},
    {"video/mpeg", "mpg", 0, "\x00\x00\x01\xB3"sv},
    {"video/x-flv", "flv", 0, "FLV\x01"sv},
    // audio
    {"audio/x-m4a", "m4a", 0,
     "\x00\x00\x00\x00"
     "ftypM4A "sv,
     kFtypMask},
    {"audio/mpeg", "mp3", 0, "ID3"sv},
    {"audio/mpeg", "mp3", 0, "\xFF\xFB"sv},
    {"audio/mpeg", "mp3", 0, "\xFF\xF3"sv},
    {"audio/mpeg", "mp3", 0, "\xFF\xF2"sv},
    {"audio/aac", "aac", 0, "\xFF\xF1"sv},
    {"audio/aac", "aac", 0, "\xFF\xF9"sv},
    {"audio/opus", "opus", 0, "OggS"sv, {}, opusHead},
    {"audio/ogg", "ogg", 0, "OggS"sv},
    {"audio/x-flac", "flac", 0, "fLaC"sv},
    {"audio/x-wav", "wav", 0, "RIFF\x00\x00\x00\x00WAVE"sv, kContainerMask},
    {"audio/aiff", "aiff", 0,
     "FORM\x00\x00\x00\x00"
     "AIFF"sv,
     kContainerMask},
    {"audio/midi", "mid", 0, "MThd"sv},
    {"audio/amr", "amr", 0, "#!AMR"sv},
    {"audio/basic", "au", 0, ".snd"sv},
    // fonts
    {"font/woff", "woff", 0, "wOFF"sv},
    {"font/woff2", "woff2", 0, "wOF2"sv},
    {"font/ttf", "ttf", 0, "\x00\x01\x00\x00\x00"sv},
    {"font/otf", "otf", 0, "OTTO"sv},
    {"font/collection", "ttc", 0, "ttcf"sv},
    // documents
    {"application/pdf", "pdf", 0, "%PDF-"sv},
    {"application/postscript", "ps", 0, "%!PS"sv},
    {"application/rtf", "rtf", 0, "{\\rtf"sv},
    {"application/x-ole-storage", "msi", 0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv},
    {"application/epub+zip", "epub", 0, "PK\x03\x04"sv, {}, epubMime},
    {"application/vnd.oasis.opendocument.text", "odt", 0, "PK\x03\x04"sv, {}, odtMime},
    {"application/vnd.oasis.opendocument.spreadsheet", "ods", 0, "PK\x03\x04"sv, {}, odsMime},
    {"application/vnd.oasis.opendocument.presentation", "odp", 0, "PK\x03\x04"sv, {}, odpMime},
    // archives
    {"application/zip", "zip", 0, "PK\x03\x04"sv},
    {"application/zip", "zip", 0, "PK\x05\x06"sv},
    {"application/gzip", "gz", 0, "\x1F\x8B"sv},
    {"application/x-bzip2", "bz2", 0, "BZh"sv},
    {"application/x-xz", "xz", 0,
     "\xFD"
     "7zXZ\x00"sv},
    {"application/x-7z-compressed", "7z", 0, "7z\xBC\xAF\x27\x1C"sv},
    {"application/vnd.rar", "rar", 0, "Rar!\x1A\x07\x00"sv},
    {"application/vnd.rar", "rar", 0, "Rar!\x1A\x07\x01\x00"sv},
    {"application/zstd", "zst", 0, "\x28\xB5\x2F\xFD"sv},
    {"application/x-lzip", "lz", 0, "LZIP"sv},
    {"application/x-compress", "Z", 0, "\x1F\x9D"sv},
    {"application/vnd.ms-cab-compressed", "cab", 0, "MSCF"sv},
    {"application/x-rpm", "rpm", 0, "\xED\xAB\xEE\xDB"sv},
    {"application/vnd.debian.binary-package", "deb", 0, "!<arch>\ndebian"sv},
    {"application/x-archive", "ar", 0, "!<arch>\n"sv},
    // other
    {"application/vnd.sqlite3", "sqlite", 0, "SQLite format 3\x00"sv},
    {"application/x-shockwave-flash", "swf", 0, "CWS"sv},
    {"application/x-shockwave-flash", "swf", 0, "FWS"sv},
    // text
    {"text/html", "html", 0, {}, {}, htmlText},
    {"text/xml", "xml", 0, {}, {}, xmlText},
    {"text/x-shellscript", "sh", 0, {}, {}, shellScript},
};

// Adding or removing a row means changing this number and the counts given in the header.
static_assert(std::size(kTable) == 98, "the signature table has 98 rows");

struct ExtensionType {
  std::string_view extension;
  std::string_view mediaType;
};

// Consulted only when no signature passed or the path ends in ".svg", so it mostly serves text
// formats that have no signature of their own. Keys are lower case and carry no dot.
constexpr ExtensionType kExtensions[] = {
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
};

}  // namespace

// An empty pattern skips the byte comparison and leaves the decision to the test, so a row with
// neither would match every body. A mask that is not empty must be at least as long as the
// pattern, because it is indexed by pattern position.
bool Signature::matches(std::string_view body) const {
  if (!pattern.empty()) {
    if (body.size() < offset || body.size() - offset < pattern.size()) return false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
      auto b = static_cast<unsigned char>(body[offset + i]);
      auto p = static_cast<unsigned char>(pattern[i]);
      auto m = mask.empty() ? 0xFFu : static_cast<unsigned char>(mask[i]);
      // Both sides are masked, so a zero mask byte makes its position equal whatever the body
      // holds. In the WebP row this passes over the four size bytes between "RIFF" and "WEBP".
      if ((b & m) != (p & m)) return false;
    }
  }
  // The test gets the whole body, not the part after the offset, so its own offsets count from
  // byte 0.
  return test == nullptr || test(body);
}

std::span<const Signature> signatureTable() { return kTable; }

std::optional<std::string_view> sniffMediaType(std::string_view body) {
  for (const Signature& row : kTable) {
    if (row.matches(body)) return row.mediaType;
  }
  return std::nullopt;
}

std::string_view mediaTypeForExtension(std::string_view extension) {
  for (const ExtensionType& e : kExtensions) {
    if (e.extension == extension) return e.mediaType;
  }
  return "text/html";
}

std::string_view mediaTypeFor(std::string_view requestPath, std::string_view body) {
  // An SVG file may open with "<?xml", which the table would report as text/xml; skipping it lets
  // the extension give image/svg+xml. The comparison is case-sensitive, so ".SVG" is still
  // sniffed.
  if (!requestPath.ends_with(".svg")) {
    if (std::optional<std::string_view> sniffed = sniffMediaType(body)) return *sniffed;
  }
  // For "/app.min.js" the lookup gets "js". A dot in a directory counts too: "/v1.2/index" gives
  // "2/index", which is not listed and so becomes text/html.
  std::size_t dot = requestPath.rfind('.');
  return mediaTypeForExtension(dot == std::string_view::npos ? requestPath : requestPath.substr(dot + 1));
}

}  // namespace ph::web
