// The data folder's lock: one holder at a time, let go with its holder.
#include "platform/ordner_sperre.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "shell.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;

TEST(OrdnerSperre, OneHolderAtATime) {
  test::TempOrdner tmp;
  // The expected refusal text, with an en dash, names the folder that is held.
  const std::string belegt = "ovrel is already running with the data folder " + tmp.pfad().string() +
                             " \u2013 switch to its window, or end it before starting again";
  {
    auto erste = ordner_sperren(tmp.pfad());
    ASSERT_TRUE(erste) << erste.error();
    auto zweite = ordner_sperren(tmp.pfad());
    ASSERT_FALSE(zweite);
    EXPECT_EQ(zweite.error(), belegt);
    // Another process meets the same lock.
    auto [rc, aus] = test::ausfuehren("flock -n " + test::shell_wort((tmp / sperrdatei_name).string()) + " true");
    EXPECT_NE(rc, 0) << aus;
    struct stat st;
    ASSERT_EQ(::stat((tmp / sperrdatei_name).c_str(), &st), 0);
    // The lock file is created readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  // Once erste goes out of scope, the lock can be taken again.
  EXPECT_TRUE(ordner_sperren(tmp.pfad())) << "let go with its holder";
  auto fehlt = ordner_sperren(tmp / "fehlt");
  ASSERT_FALSE(fehlt);
  // A missing folder is not created; the error names the lock file's full path.
  EXPECT_EQ(fehlt.error(), (tmp / "fehlt" / sperrdatei_name).string() + ": No such file or directory");
}

}  // namespace
}  // namespace ovrel
