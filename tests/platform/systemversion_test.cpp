/*
 * Checks system_version and system_name against the running machine, with a shell sourcing
 * os-release as the reference, then checks os_release_name on hand-written file contents covering
 * quoting, escapes, comments and malformed input.
 */
#include "platform/systemversion.h"

#include <gtest/gtest.h>

#include "platform/prozess.h"

namespace ovrel {
namespace {

TEST(Systemversion, IsTheDistributionsOwnName) {
  // The shell reads os-release the way its format is defined: as assignments.
  auto r = prozess_ausfuehren({"sh", {"-c", ". /etc/os-release 2>/dev/null || . /usr/lib/os-release; echo \"$PRETTY_NAME\""}});
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_FALSE(system_version().empty());
  // echo ends its line with a newline, so the expected output is the version plus one.
  EXPECT_EQ(system_version() + "\n", r->ausgabe);
  EXPECT_EQ(system_name(), "Linux");
}

TEST(Systemversion, ReadsThePrettyNameInEveryQuoting) {
  struct Fall {
    const char* inhalt;
    const char* name;
  };
  // A repeated key yields its last value; a commented line, an unclosed quote, a longer key that
  // merely ends in PRETTY_NAME, or empty input all give an empty name.
  const Fall faelle[] = {
      {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n",
       "Debian GNU/Linux 12 (bookworm)"},
      {"PRETTY_NAME='Fedora Linux 39 (Workstation Edition)'", "Fedora Linux 39 (Workstation Edition)"},
      {"PRETTY_NAME=Alpine\r\n", "Alpine"},
      {"PRETTY_NAME=\"Say \\\"hi\\\" \\\\ \\$HOME\"\n", "Say \"hi\" \\ $HOME"},
      {"# PRETTY_NAME=\"commented\"\nNAME=x\n", ""},
      {"PRETTY_NAME=\"first\"\nPRETTY_NAME=\"second\"\n", "second"},
      {"PRETTY_NAME=\"never closed\n", ""},
      {"PRETTY_NAME=\"  padded  \"", "padded"},
      {"MY_PRETTY_NAME=\"other\"", ""},
      {"", ""},
  };
  // Printing the input on failure shows which case broke.
  for (const Fall& f : faelle) EXPECT_EQ(os_release_name(f.inhalt), f.name) << f.inhalt;
}

}  // namespace
}  // namespace ovrel
