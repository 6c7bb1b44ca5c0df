// Media types of local content: the signature table (file signatures of
// binary formats, then the HTML, XML and shell-script text tests), the
// extension table, and the choice between them.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace ph::web {

// One row of the signature table. A row passes when `pattern` occurs at
// `offset` of the body (compared under `mask`, byte by byte, when the mask
// is not empty) and, if `test` is set, `test(body)` holds too. The text
// rows have no pattern and only a test.
struct Signature {
  std::string_view mediaType;
  std::string_view extension;  // nominal extension of the format
  std::size_t offset = 0;
  std::string_view pattern;
  std::string_view mask;
  bool (*test)(std::string_view body) = nullptr;

  bool matches(std::string_view body) const;
};

// The 98 rows, in the order they are tried: 95 binary formats, then
// text/html, text/xml, text/x-shellscript.
std::span<const Signature> signatureTable();

// The media type of the first row that passes for `body`, if any.
std::optional<std::string_view> sniffMediaType(std::string_view body);

// The extension table: an extension compared exactly (no case folding) to
// its media type; anything not listed is "text/html".
std::string_view mediaTypeForExtension(std::string_view extension);

// The media type of a response for `requestPath` with `body`: the signature
// table first (skipped when the path ends with ".svg"), then the extension
// table on the text after the last "." of the path (the whole path when it
// has no ".").
std::string_view mediaTypeFor(std::string_view requestPath, std::string_view body);

}  // namespace ph::web
