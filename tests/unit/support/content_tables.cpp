#include "support/content_tables.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include <brotli/encode.h>

namespace ph::test {

std::vector<std::uint8_t> brotliCompress(std::string_view text, int quality) {
  std::size_t size = BrotliEncoderMaxCompressedSize(text.size());
  if (size == 0) size = text.size() + 1024;
  std::vector<std::uint8_t> out(size);
  if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                             reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data())) {
    throw std::runtime_error("brotli compression failed");
  }
  out.resize(size);
  return out;
}

std::string fallbackPageFrom(const std::string& sourceDir, const std::string& remoteUrl) {
  std::ifstream in(sourceDir + "/assets/index.html", std::ios::binary);
  if (!in) throw std::runtime_error("cannot read assets/index.html");
  std::stringstream ss;
  ss << in.rdbuf();
  std::string page = ss.str();
  const std::string placeholder = "@REMOTE_URL@";
  std::size_t at = page.find(placeholder);
  if (at == std::string::npos) throw std::runtime_error("no placeholder in assets/index.html");
  page.replace(at, placeholder.size(), remoteUrl);
  return page;
}

OwnedContentTable& OwnedContentTable::file(std::string key, std::string_view content) {
  return raw(std::move(key), brotliCompress(content));
}

OwnedContentTable& OwnedContentTable::raw(std::string key, std::vector<std::uint8_t> stored) {
  const std::string& k = strings_.emplace_back(std::move(key));
  const std::vector<std::uint8_t>& d = data_.emplace_back(std::move(stored));
  entries_.push_back({k, d});
  return *this;
}

OwnedContentTable& OwnedContentTable::globalHash(shell::CspHashKind kind, std::string source) {
  global_.push_back({kind, strings_.emplace_back(std::move(source))});
  return *this;
}

OwnedContentTable& OwnedContentTable::pageHash(std::string pageKey, shell::CspHashKind kind, std::string source) {
  std::string_view src = strings_.emplace_back(std::move(source));
  for (std::size_t i = 0; i < pageKeys_.size(); ++i) {
    if (pageKeys_[i] == pageKey) {
      pageHashStorage_[i].push_back({kind, src});
      return *this;
    }
  }
  pageKeys_.push_back(strings_.emplace_back(std::move(pageKey)));
  pageHashStorage_.push_back({{kind, src}});
  return *this;
}

const shell::ContentTable& OwnedContentTable::table() {
  pages_.clear();
  for (std::size_t i = 0; i < pageKeys_.size(); ++i) {
    pages_.push_back({pageKeys_[i], pageHashStorage_[i]});
  }
  table_ = {entries_, global_, pages_};
  return table_;
}

std::shared_ptr<shell::EmbeddedContentStore> OwnedContentTable::store() {
  return std::make_shared<shell::EmbeddedContentStore>(table());
}

}  // namespace ph::test
