/*
 * Checks that pfad_text turns a path's bytes into displayable UTF-8, with the replacement
 * character for an ill-formed byte or a cut-off sequence. It also checks that pfad_fehler puts the
 * converted path and ": " before a message given as text or as a std::error_code.
 */
#include "base/pfad_text.h"

#include <gtest/gtest.h>

namespace ovrel {
namespace {

TEST(PfadText, IllFormedBytesBecomeTheReplacementCharacter) {
  EXPECT_EQ(pfad_text("/media/A/Card/x.mov"), "/media/A/Card/x.mov");
  EXPECT_EQ(pfad_text("/media/K\xc3\xa4rtchen"), "/media/K\xc3\xa4rtchen");
  EXPECT_EQ(pfad_text("/media/\xff"), "/media/\xEF\xBF\xBD");
  EXPECT_EQ(pfad_text("/media/a\xc3"), "/media/a\xEF\xBF\xBD");
}

TEST(PfadText, ErrorsNameThePathFirst) {
  EXPECT_EQ(pfad_fehler("/media/A/Card/x.mov", "Permission denied"), "/media/A/Card/x.mov: Permission denied");
  EXPECT_EQ(pfad_fehler("/media/\xff", "Input/output error"), "/media/\xEF\xBF\xBD: Input/output error");
  // The error_code form uses the code's message text, here the one for permission_denied.
  EXPECT_EQ(pfad_fehler("/data/config.json", std::make_error_code(std::errc::permission_denied)),
            "/data/config.json: Permission denied");
}

}  // namespace
}  // namespace ovrel
