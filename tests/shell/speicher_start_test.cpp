/*
 * Checks which folder speicher_start picks for a proposed file. It picks the proposal's own folder
 * when that is absolute and exists, otherwise the documents folder from the XDG settings if it
 * exists, otherwise the home folder. Each case runs in a forked child with HOME and
 * XDG_CONFIG_HOME pointing into a prepared temporary home.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "shell/shell_befehle.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

// speicher_start in a child process with HOME and the XDG config of `heim`:
// GLib reads the user's folders once per process.
std::string im_kind(const std::filesystem::path& heim, const std::string& vorschlag) {
  int rohr[2];
  if (pipe(rohr) != 0) return "pipe failed";
  pid_t kind = fork();
  if (kind == 0) {
    close(rohr[0]);
    setenv("HOME", heim.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (heim / ".config").c_str(), 1);
    std::string start = speicher_start(vorschlag);
    // The child sends its answer through the pipe and leaves with _exit, so it runs none of the
    // exit handlers in its copy of the test process.
    if (write(rohr[1], start.data(), start.size()) < 0) _exit(1);
    _exit(0);
  }
  close(rohr[1]);
  std::string aus;
  char puffer[512];
  // This read loop ends only once every write end is closed, which is why the parent closes its
  // own copy before reading.
  for (ssize_t n; (n = read(rohr[0], puffer, sizeof puffer)) > 0;) aus.append(puffer, static_cast<size_t>(n));
  close(rohr[0]);
  int status = 0;
  waitpid(kind, &status, 0);
  return aus;
}

TEST(SpeicherStart, DerEigeneOrdnerSonstDokumenteSonstDasHeim) {
  test::TempOrdner t;
  const auto mit = t / "mit";
  const auto ohne = t / "ohne";
  std::filesystem::create_directories(mit / "Dokumente");
  std::filesystem::create_directories(mit / "Projekt");
  std::filesystem::create_directories(ohne);
  for (const auto& heim : {mit, ohne}) {
    std::filesystem::create_directories(heim / ".config");
    // Both homes name $HOME/Dokumente as the documents folder, but only mit has it on disk, so
    // ohne falls back to the home itself.
    std::ofstream(heim / ".config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
  }
  struct Fall {
    const char* name;
    std::filesystem::path heim;
    std::string vorschlag;
    std::filesystem::path start;
  };
  const Fall faelle[] = {
      {"a file name alone", mit, "Card log Harbour.pdf", mit / "Dokumente"},
      {"an existing folder", mit, (mit / "Projekt" / "Card log.csv").string(), mit / "Projekt"},
      {"a folder that is gone", mit, (mit / "weg" / "Card log.csv").string(), mit / "Dokumente"},
      {"a relative folder", mit, "Projekt/Card log.csv", mit / "Dokumente"},
      {"nothing proposed", mit, "", mit / "Dokumente"},
      {"no documents folder", ohne, "Card log.xlsx", ohne},
  };
  for (const Fall& f : faelle) EXPECT_EQ(im_kind(f.heim, f.vorschlag), f.start.string()) << f.name;
}

}  // namespace
}  // namespace ovrel
