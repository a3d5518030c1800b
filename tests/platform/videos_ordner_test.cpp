#include "platform/videos_ordner.h"

#include <gtest/gtest.h>

namespace ovrel {
namespace {

TEST(VideosOrdner, DesktopFolderElseHomeVideos) {
  using O = std::optional<std::string>;
  EXPECT_EQ(videos_ordner_aus(O("/home/u/Filme"), O("/home/u")), "/home/u/Filme");
  // xdg-user-dir answers the home folder itself when no videos folder is set.
  EXPECT_EQ(videos_ordner_aus(O("/home/u"), O("/home/u/")), "/home/u/Videos");
  EXPECT_EQ(videos_ordner_aus(O("relative"), O("/home/u")), "/home/u/Videos");
  EXPECT_EQ(videos_ordner_aus(std::nullopt, O("/home/u")), "/home/u/Videos");
  EXPECT_EQ(videos_ordner_aus(O("/srv/v"), std::nullopt), "/srv/v");
  EXPECT_EQ(videos_ordner_aus(std::nullopt, std::nullopt), std::filesystem::temp_directory_path() / "Videos");
}

}  // namespace
}  // namespace ovrel
