/*
 * Turns the end of a download into the notice shown for it, or into none when it was cancelled.
 * The notice carries a callback for the user's click, which may come long after the call has
 * returned. That callback therefore owns copies of the path or of `present`, and only the platform
 * is reached by pointer, so it must outlive the notice.
 */
#include "host/desktop/download_notices.h"

#include <string>
#include <utility>

namespace ph::host {

namespace {

using Kind = platform::DownloadEnd::Kind;

// "/home/a/report.pdf" gives "report.pdf"; a path without a slash comes back whole.
std::string fileName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Reached only for failures, as the caller handles cancelled and finished ends first. `detail` is
// used just for kinds without a wording of their own.
std::string failureReason(const platform::DownloadEnd& end) {
  switch (end.kind) {
    case Kind::NetworkFailed:
      return "网络连接中断 / The connection failed";
    case Kind::DestinationFailed:
      return "无法保存文件 / The file could not be saved";
    default:
      return end.detail.empty() ? "未知错误 / Unknown error" : end.detail;
  }
}

}  // namespace

std::optional<ClientNotice> downloadNotice(const platform::DownloadEnd& end, platform::Platform& platform,
                                           std::function<void()> present) {
  const std::string name = fileName(end.path);
  switch (end.kind) {
    case Kind::Cancelled:
      return std::nullopt;
    case Kind::Finished: {
      ClientNotice notice{"下载完成 / Download finished",
                          name,
                          {{kOpenDownload, "打开 / Open"}, {kShowDownload, "在文件夹中显示 / Show in folder"}},
                          nullptr};
      platform::Platform* p = &platform;
      // A click on the notice itself shows the file rather than opening it:
      // nothing runs that the user did not choose.
      notice.activated = [p, path = end.path](const std::string& action) {
        if (action == kOpenDownload) {
          p->openFile(path);
        } else {
          p->showInFolder(path);
        }
      };
      return notice;
    }
    default:
      return ClientNotice{"下载失败 / Download failed",
                          name + "\n" + failureReason(end),
                          {},
                          [present = std::move(present)](const std::string&) {
                            // `present` may be empty, and calling an empty std::function would
                            // throw.
                            if (present) present();
                          }};
  }
}

}  // namespace ph::host
