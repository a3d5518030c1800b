/*
 * Chooses the videos folder from xdg-user-dir's answer and HOME, and falls back to the temporary
 * folder when neither gives an absolute path.
 */
#include "platform/videos_ordner.h"

namespace ovrel {
namespace {

std::filesystem::path normal(const std::filesystem::path& p) {
  auto n = p.lexically_normal();
  // Drops a trailing separator so that "/home/u/" compares equal to "/home/u"; the root "/" stays
  // as it is.
  return n.has_filename() || !n.has_relative_path() ? n : n.parent_path();
}

}  // namespace

std::filesystem::path videos_ordner_aus(const std::optional<std::string>& xdg, const std::optional<std::string>& home) {
  std::optional<std::filesystem::path> heim;
  if (home && !home->empty() && home->front() == '/') heim = std::filesystem::path(*home);
  if (xdg && !xdg->empty() && xdg->front() == '/') {
    std::filesystem::path p(*xdg);
    if (!heim || normal(p) != normal(*heim)) return p;
  }
  if (heim) return *heim / "Videos";
  std::error_code ec;
  return std::filesystem::temp_directory_path(ec) / "Videos";
}

}  // namespace ovrel
