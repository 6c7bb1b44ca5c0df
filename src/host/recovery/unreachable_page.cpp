/*
 * Builds the HTML of the page shown in place of one that could not be loaded, in Chinese and
 * English. The problem selects the texts, and the titles are swapped for neutral ones when the
 * address is not the application's. Texts and the values taken from the failure are HTML-escaped,
 * then put into the embedded template in a single pass. Nothing is kept between calls.
 */
#include "host/recovery/unreachable_page.h"

#include <utility>
#include <vector>

#include "web/url/url.h"

namespace ph::generated {
extern const uint8_t kUnreachablePage[];
extern const size_t kUnreachablePageSize;
}  // namespace ph::generated

namespace ph::host {

namespace {

using Kind = platform::LoadFailure::Kind;

// Plain text, not HTML: unreachablePage() escapes it before it fills in the host.
struct Texts {
  std::string titleZh, titleEn, textZh, textEn;
};

// {host} stands for the server's name in every text.
Texts textsFor(const PageProblem& problem) {
  const std::string kTitleZh = "无法连接到 PelorinHall";
  const std::string kTitleEn = "PelorinHall cannot be reached";
  // Tested before webProcessCrashed, because a hung process can carry both flags and would
  // otherwise get the text about repeated exits. Both come before the failure kind, which says
  // nothing about a process that ended.
  if (problem.webProcessHung) {
    return {
        "PelorinHall 页面没有响应", "The PelorinHall page stopped responding",
        "显示页面的进程停止了响应，已被结束。点击“重试”重新打开 PelorinHall。",
        "The process that shows the page stopped responding and was ended. Choose Retry to open PelorinHall again."};
  }
  if (problem.webProcessCrashed) {
    return {
        "PelorinHall 页面意外停止", "The PelorinHall page stopped unexpectedly",
        "显示页面的进程多次意外退出。点击“重试”重新打开 PelorinHall。",
        "The process that shows the page ended unexpectedly several times. Choose Retry to open PelorinHall again."};
  }
  switch (problem.failure.kind) {
    case Kind::NameResolution:
      return {kTitleZh, kTitleEn, "找不到服务器 {host}。请检查网络连接，或稍后再试。",
              "The server {host} could not be found. Check the network connection, or try again later."};
    case Kind::ConnectionRefused:
      return {kTitleZh, kTitleEn, "服务器 {host} 拒绝了连接，服务可能暂时不可用。",
              "The server {host} refused the connection; the service may be unavailable for a moment."};
    case Kind::ConnectionLost:
      return {kTitleZh, kTitleEn, "与服务器 {host} 的连接意外中断。",
              "The connection to the server {host} was interrupted before it answered."};
    case Kind::Unreachable:
      return {kTitleZh, kTitleEn, "无法访问网络或服务器 {host}。请检查网络连接。",
              "The network or the server {host} cannot be reached. Check the network connection."};
    case Kind::Timeout:
      return {kTitleZh, kTitleEn, "服务器 {host} 长时间没有响应。", "The server {host} took too long to answer."};
    case Kind::Certificate:
      return {"无法安全连接到 PelorinHall", "PelorinHall cannot connect securely",
              "服务器 {host} 的安全证书无法验证，连接可能被他人拦截（例如公共 Wi-Fi 的登录页面）。"
              "为保护您的数据，PelorinHall 不会继续连接。",
              "The security certificate of the server {host} could not be verified: someone may be intercepting "
              "the connection (a public Wi-Fi login page, for example). To protect your data, PelorinHall will "
              "not connect."};
    case Kind::HttpStatus: {
      std::string status = std::to_string(problem.failure.httpStatus);
      return {kTitleZh, kTitleEn, "服务器 {host} 暂时无法提供服务（错误 " + status + "）。",
              "The server {host} cannot serve PelorinHall at the moment (error " + status + ")."};
    }
    // Goes on to the general text below. With no default label, a compiler that warns about
    // unhandled enumerators can point out a kind added later.
    case Kind::Other:
      break;
  }
  return {kTitleZh, kTitleEn, "无法从服务器 {host} 加载 PelorinHall。",
          "PelorinHall could not be loaded from the server {host}."};
}

// The search resumes behind the inserted text, so a `to` that contains `from` is not expanded
// again and the loop ends. `from` must not be empty: it would be found at every position.
std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Falls back on the whole address when it does not parse or has no host, so that the sentences
// still name something.
std::string serverName(const std::string& url) {
  auto parsed = web::parseUrl(url);
  if (parsed && !parsed->hostname().empty()) return parsed->hostname();
  return url;
}

}  // namespace

// Covers element text and attribute values in either kind of quotes. Working character by
// character leaves the inserted entities alone: "<" becomes "&lt;", not "&amp;lt;". Bytes of
// multi-byte UTF-8 characters pass through unchanged.
std::string htmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string unreachablePage(const PageProblem& problem, bool retriesByItself) {
  Texts t = textsFor(problem);
  // Only the titles change here; the texts stay as chosen. A crash keeps its own title whatever
  // the address.
  if (!problem.ofApplication && !problem.webProcessCrashed) {
    bool certificate = problem.failure.kind == Kind::Certificate;
    t.titleZh = certificate ? "无法安全打开此页面" : "无法打开此页面";
    t.titleEn = certificate ? "This page cannot be opened securely" : "This page cannot be opened";
  }
  // Escaped on its own, since it goes into texts that are escaped already. Their {host} marker
  // survives htmlEscape(), which leaves braces alone.
  std::string host = htmlEscape(serverName(problem.failure.url));
  std::string detail =
      problem.failure.detail.empty() ? problem.failure.url : problem.failure.detail + " — " + problem.failure.url;
  // Each key ends in "}}", so none is the beginning of another and their order does not matter.
  // The notes are fixed texts without special characters and need no escaping.
  const std::vector<std::pair<std::string_view, std::string>> fills = {
      {"{{title_zh}}", htmlEscape(t.titleZh)},
      {"{{title_en}}", htmlEscape(t.titleEn)},
      {"{{text_zh}}", replaceAll(htmlEscape(t.textZh), "{host}", host)},
      {"{{text_en}}", replaceAll(htmlEscape(t.textEn), "{host}", host)},
      {"{{note_zh}}", retriesByItself ? "PelorinHall 会自动重试。" : ""},
      {"{{note_en}}", retriesByItself ? "PelorinHall keeps trying by itself." : ""},
      {"{{retry_url}}", htmlEscape(problem.failure.url)},
      {"{{detail}}", htmlEscape(detail)},
  };
  std::string page(reinterpret_cast<const char*>(generated::kUnreachablePage), generated::kUnreachablePageSize);
  // One pass over the template, so that a filled value is never read again
  // as a placeholder.
  std::string out;
  // The extra 1024 is only an estimate for the filled values; the string grows beyond it when
  // needed.
  out.reserve(page.size() + 1024);
  size_t at = 0;
  while (at < page.size()) {
    size_t open = page.find("{{", at);
    if (open == std::string::npos) break;
    out.append(page, at, open - at);
    bool filled = false;
    for (const auto& [key, value] : fills) {
      // compare() stops at the end of the page, so a template cut off inside a placeholder simply
      // does not match.
      if (page.compare(open, key.size(), key) == 0) {
        out += value;
        at = open + key.size();
        filled = true;
        break;
      }
    }
    // An unknown placeholder stays as it is: in "a{{x}}b" the braces are found at 1 and copied,
    // `at` becomes 3, and "x}}b" follows as ordinary text. Without the step past the braces the
    // loop would find them again forever.
    if (!filled) {
      out += "{{";
      at = open + 2;
    }
  }
  // Copies what follows the last placeholder. When the template ends with one, `at` equals the
  // page's size, which append() accepts and adds nothing.
  out.append(page, at, std::string::npos);
  return out;
}

}  // namespace ph::host
