// The card flow killed (kill -9, as a crash or a closed lid does to it) at
// each step that puts something on a drive, then the card inserted again
// after a restart: the next run ends green, every record on both drives is
// whole and well-formed, and nothing on a drive is unknown to the card log.
//
// Each run goes in a child process of its own, so that this process never
// starts a thread and can fork again: the killed run, then the restart.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "app/einrichten.h"
#include "app/kartenfluss/karten_thread.h"
#include "app/karten_fixture.h"
#include "log/log_datei.h"
#include "mhl/mhl_generation.h"
#include "platform/dateisystem_huelle.h"

namespace ovrel {
namespace {

using namespace test;

// The steps a kill can fall on.
enum class Punkt {
  Flush,           // a new record's temporary file is written, not yet flushed
  Benannt,         // the record has its name, its folder is not yet flushed
  Kette,           // the chain's new text is about to be written beside it
  KetteErsetzt,    // the chain is replaced, its folder not yet flushed
  Ordner,          // a card folder was made
  ErsteKopie,      // the first copy of a card file is about to be opened
};

// Ends the process at the `bei`-th step (from 1) of the kinds in `arten` on
// the main drive below `wurzel`.
class Todespunkte : public DateisystemHuelle {
 public:
  Todespunkte(fs::path wurzel, std::set<Punkt> arten, int bei)
      : DateisystemHuelle(system_dateisystem()), wurzel_(std::move(wurzel)), arten_(std::move(arten)), bei_(bei) {}

  std::expected<std::unique_ptr<SchreibDatei>, std::error_code> schreiben_oeffnen(const fs::path& p,
                                                                                  Anlegen art) override {
    const bool temp = ist_neu_temp_name(p.filename().string());
    if (!temp && auf_laufwerk(p) && !kopie_gesehen_) {
      kopie_gesehen_ = true;
      punkt(Punkt::ErsteKopie, p);
    }
    auto datei = innen().schreiben_oeffnen(p, art);
    if (!datei || !temp) return datei;
    return std::make_unique<Datei>(std::move(*datei), *this, p);
  }
  std::expected<void, std::error_code> umbenennen_ohne_ersetzen(const fs::path& v, const fs::path& n) override {
    auto ok = innen().umbenennen_ohne_ersetzen(v, n);
    if (ok) punkt(Punkt::Benannt, n);
    return ok;
  }
  std::expected<void, std::error_code> schreiben(const fs::path& p, std::string_view b) override {
    punkt(Punkt::Kette, p);
    return innen().schreiben(p, b);
  }
  std::expected<void, std::error_code> ersetzen(const fs::path& v, const fs::path& n) override {
    auto ok = innen().ersetzen(v, n);
    if (ok) punkt(Punkt::KetteErsetzt, n);
    return ok;
  }
  std::expected<void, std::error_code> ordner_neu_anlegen(const fs::path& o) override {
    auto ok = innen().ordner_neu_anlegen(o);
    if (ok) punkt(Punkt::Ordner, o);
    return ok;
  }

 private:
  class Datei : public SchreibDatei {
   public:
    Datei(std::unique_ptr<SchreibDatei> echt, Todespunkte& fs, fs::path pfad)
        : echt_(std::move(echt)), fs_(fs), pfad_(std::move(pfad)) {}
    std::expected<void, std::error_code> schreiben(std::span<const std::byte> d) override { return echt_->schreiben(d); }
    std::expected<void, std::error_code> abschliessen() override {
      fs_.punkt(Punkt::Flush, pfad_);
      return echt_->abschliessen();
    }
    std::expected<void, std::error_code> bereich_sichern(std::uint64_t v, std::uint64_t l) override {
      return echt_->bereich_sichern(v, l);
    }

   private:
    std::unique_ptr<SchreibDatei> echt_;
    Todespunkte& fs_;
    fs::path pfad_;
  };

  bool auf_laufwerk(const fs::path& p) const {
    auto rel = p.lexically_relative(wurzel_);
    return !rel.empty() && *rel.begin() != "..";
  }
  void punkt(Punkt art, const fs::path& p) {
    if (!arten_.contains(art) || !auf_laufwerk(p)) return;
    if (++gezaehlt_ == bei_) ::kill(::getpid(), SIGKILL);
  }

  fs::path wurzel_;
  std::set<Punkt> arten_;
  int bei_;
  std::atomic<int> gezaehlt_{0};
  std::atomic<bool> kopie_gesehen_{false};
};

class AbbruchTest : public KartenTest {
 protected:
  const fs::path a = haupt.ziel() / "Test/Ilvy/Ilvy_Card 01";
  const fs::path b = backup.ziel() / "Test/Ilvy/Ilvy_Card 01";

  void SetUp() override {
    KartenTest::SetUp();
    kamera_karte();
    name_geben("Ilvy");
    // The clips and the editing XML are no record of the card's proof.
    hooks.clips_lesen = nullptr;
    hooks.clips_vorlauf = nullptr;
    hooks.schnitt_xml_schreiben = nullptr;
    hooks.ton_sync = nullptr;
  }

  // Runs `koerper` in a child process; answers what it found wrong, or
  // "killed" when it ended by SIGKILL.
  std::string im_kind(const std::function<std::string()>& koerper) {
    TempOrdner ablage;
    const fs::path befund = ablage / "befund";
    const pid_t kind = ::fork();
    if (kind < 0) return "fork failed";
    if (kind == 0) {
      std::string text;
      try {
        text = koerper();
      } catch (const std::exception& e) {
        text = e.what();
      } catch (...) {
        text = "unexpected failure";
      }
      std::ofstream(befund) << text;
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(kind, &status, 0);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return "killed";
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child ended abnormally";
    return lesen(befund);
  }

  // The card run by a fresh state on `medium`, as the program runs it.
  void karte_laufen_lassen(Dateisystem& medium) {
    auto zustand =
        std::make_shared<AppState>(daten.pfad(), Umgebung{&medium, &system_laufwerke(), system_umgebung().uhr});
    zustand->config.setzen(app->config.kopie());
    zustand->registry.setzen(app->registry.kopie());
    zustand->projekt_offen.setzen(true);
    zustand->bestaetigt.setzen(true);
    zustand->karten.sperren()->beginnen(karte.ziel(), Kartenquelle::Laufwerk);
    karten_thread(*zustand, fenster, karte.ziel(), hooks);
    log_alle_abwarten(std::chrono::seconds(60));
  }

  // Every card folder on the drives is one the card log on the disk knows.
  std::string ordner_bekannt() {
    std::set<std::string> bekannt;
    for (const Entry& e : eintraege_laden(daten / "log.json", system_dateisystem())) {
      bekannt.insert(e.dest_a);
      for (const auto& s : sicherungen_von(e)) bekannt.insert(s);
    }
    std::string fehler;
    for (const fs::path& wurzel : {haupt.ziel() / "Test/Ilvy", backup.ziel() / "Test/Ilvy"}) {
      if (!fs::exists(wurzel)) continue;
      for (const auto& o : fs::directory_iterator(wurzel))
        if (!bekannt.contains(o.path().string())) fehler += o.path().string() + " is in no card-log entry\n";
    }
    return fehler;
  }

  // The program started again, the card inserted: what is wrong afterwards.
  std::string neu_starten_und_pruefen() {
    std::string fehler = ordner_bekannt();
    const Config projekt = app->config.kopie();
    app = stores_laden(daten.pfad(), system_umgebung(), [](Config&) {});
    app->config.setzen(projekt);
    app->projekt_offen.setzen(true);
    app->bestaetigt.setzen(true);
    fenster.ereignisse.clear();
    sichern(karte.ziel());
    log_alle_abwarten(std::chrono::seconds(60));
    std::ostringstream aus;
    aus << fehler;
    const auto k = letzte_karte();
    if (k["state"] != "done" || k["card_no"] != 1) aus << "tile: " << k << "\n";
    const auto eintraege = eintraege_laden(daten / "log.json", system_dateisystem());
    if (eintraege.size() != 1 || eintraege[0].status != Kartenstatus::verifiziert() || eintraege[0].card_no != 1)
      aus << eintraege.size() << " card-log entries, not one verified Card 01\n";
    if (fs::exists(haupt.ziel() / "Test/Ilvy/Ilvy_Card 02") || fs::exists(backup.ziel() / "Test/Ilvy/Ilvy_Card 02"))
      aus << "a Card 02 was made\n";
    for (const fs::path& ziel : {a, b}) {
      for (const auto& it : fs::recursive_directory_iterator(karte.ziel())) {
        if (!it.is_regular_file()) continue;
        const auto rel = it.path().lexically_relative(karte.ziel());
        if (rel.filename() != "lost+found" && !gleich(it.path(), ziel / rel)) aus << (ziel / rel) << " differs\n";
      }
      for (const auto& it : fs::recursive_directory_iterator(ziel))
        if (it.path().filename().string().starts_with(".ovrel-neu-")) aus << it.path() << " left behind\n";
      for (const auto& g : mhl_generationen(system_dateisystem(), ziel))
        if (auto r = xmllint(g, "ASCMHL.xsd"); r.status != 0) aus << r.text << "\n";
      if (auto r = xmllint(ziel / "ascmhl/ascmhl_chain.xml", "ASCMHLDirectory.xsd"); r.status != 0) aus << r.text << "\n";
      const std::string zertifikat = lesen(ziel / "Ilvy_Card 01 certificate.html");
      if (!zertifikat.ends_with("</html>")) aus << ziel << ": the certificate is not whole\n";
      for (const char* befehl : {"md5sum -c --strict 'Ilvy_Card 01/Ilvy_Card 01.md5'",
                                 "xxhsum -c 'Ilvy_Card 01/Ilvy_Card 01.xxh64'"}) {
        auto r = ausfuehren("cd " + shell_wort(ziel.parent_path().string()) + " && " + befehl);
        if (r.status != 0) aus << befehl << ": " << r.text << "\n";
      }
    }
    return aus.str();
  }

  // Kills the card's run at each step of `arten` in turn, each time from
  // nothing on the drives, and checks the restart.
  void an_jedem_punkt(const std::set<Punkt>& arten, int mindestens) {
    int getoetet = 0;
    for (int bei = 1; bei < 100; ++bei) {
      const std::string lauf = im_kind([&] {
        Todespunkte medium(haupt.ziel(), arten, bei);
        karte_laufen_lassen(medium);
        return std::string("ran through");
      });
      if (lauf == "ran through") break;
      ASSERT_EQ(lauf, "killed") << "step " << bei;
      ++getoetet;
      const std::string befund = im_kind([&] { return neu_starten_und_pruefen(); });
      EXPECT_EQ(befund, "") << "killed at step " << bei;
      for (const fs::path& p : {haupt.ziel() / "Test", backup.ziel() / "Test"}) fs::remove_all(p);
      for (const auto& d : fs::directory_iterator(daten.pfad())) fs::remove_all(d.path());
    }
    EXPECT_GE(getoetet, mindestens);
  }
};

// On the main drive: the ASC MHL generation, the chain, the certificate and
// both checksum lists, each killed before its flush and after its rename
// (the backup's, written beside them, as far as they got).
TEST_F(AbbruchTest, KilledAtTheFlushOfEveryRecordTheNextRunEndsGreenWithWholeRecords) {
  an_jedem_punkt({Punkt::Flush, Punkt::Benannt, Punkt::Kette, Punkt::KetteErsetzt}, 10);
}

// Killed once a card folder is made, and before the first byte of the card
// is copied: no folder is unknown to the log, and the card resumes as Card 01.
TEST_F(AbbruchTest, KilledBeforeTheFirstByteLeavesNoFolderWithoutAnEntry) {
  an_jedem_punkt({Punkt::Ordner, Punkt::ErsteKopie}, 2);
}

// Records an older run left torn (a certificate of 0 bytes, a generation cut
// off that the chain doesn't list, a checksum list cut off between lines)
// are the program's own and written whole by the next run.
TEST_F(AbbruchTest, TornRecordsOfTheProgramsOwnAreReplacedByTheNextRun) {
  // Killed once the main drive's last record has its name.
  const std::string lauf = im_kind([&] {
    Todespunkte medium(haupt.ziel(), {Punkt::Benannt}, 4);
    karte_laufen_lassen(medium);
    return std::string("ran through");
  });
  ASSERT_EQ(lauf, "killed");
  const fs::path zertifikat = a / "Ilvy_Card 01 certificate.html";
  ASSERT_TRUE(fs::exists(zertifikat));
  fs::resize_file(zertifikat, 0);
  auto generationen = mhl_generationen(system_dateisystem(), a);
  ASSERT_EQ(generationen.size(), 1u);
  const std::string generation = lesen(generationen[0]);
  std::string name = generationen[0].filename().string();
  name[3] = '2';
  { std::ofstream(a / "ascmhl" / name) << generation.substr(0, generation.size() / 2); }
  const std::string liste = lesen(a / "Ilvy_Card 01.md5");
  { std::ofstream(a / "Ilvy_Card 01.md5", std::ios::trunc) << liste.substr(0, liste.find('\n') + 1); }

  const std::string befund = im_kind([&] {
    std::string fehler = neu_starten_und_pruefen();
    if (lesen(a / "Ilvy_Card 01.md5") != liste) fehler += "the checksum list was not written whole\n";
    return fehler;
  });
  EXPECT_EQ(befund, "");
}

}  // namespace
}  // namespace ovrel
