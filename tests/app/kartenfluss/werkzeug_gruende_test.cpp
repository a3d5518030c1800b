// A card whose ExifTool fails in each way (one that trickles a byte now and
// then hangs too, one stuck in a read that never answers can't even die), is
// missing, or is there but can't be run: it ends verified, its tile counts the
// clips left without metadata and names why, the editing XML's notice names
// the tool rather than blaming the card, and every clip the log holds
// without metadata is one the tile counted. ExifTool that hung
// at the card's recognition is not started again for its clips.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/karten_fixture.h"
#include "detect/falsches_exiftool.h"
#include "schnitt/schnitt_xml.h"
#include "stummes_medium.h"

namespace ovrel {
namespace {

using namespace test;

class WerkzeugGruende : public KartenTest {
 protected:
  TempOrdner werkzeug, xml_ordner;

  void SetUp() override {
    KartenTest::SetUp();
    hooks.ton_sync = nullptr;
    hooks.schnitt_xml_schreiben = [this](const SchnittAuftrag& a)
        -> std::expected<std::pair<std::size_t, fs::path>, std::string> {
      auto xml = schnitt_xml_schreiben(a.production, a.name, a.card_no, a.kartenordner, a.clips, xml_ordner.pfad(),
                                       system_dateisystem());
      if (!xml) return std::unexpected(xml.error());
      return std::pair{xml->clips, xml->pfad};
    };
    auto c = app->config.kopie();
    c.schnitt_xml = true;
    c.ton_sync = true;
    app->config.setzen(c);
  }

  // Only one that hangs or trickles waits out a short limit: the others have the standard one.
  void mit_exiftool(const ProzessBefehl& exiftool, bool haengt = false) {
    const std::chrono::milliseconds grundzeit = haengt ? std::chrono::milliseconds(2000) : werkzeug_grundzeit;
    hooks.clips_vorlauf = [exiftool, grundzeit](const fs::path& ordner) {
      return std::make_unique<ClipVorlauf>(ordner, exiftool, 2, 200, grundzeit);
    };
    hooks.clips_lesen = [exiftool, grundzeit](const fs::path& ordner, const fs::path& vorschau, ClipVorlauf* vorlauf,
                                              Werkzeugsperre& w, const std::function<void(const ClipsStand&)>& melden) {
      return clips_lesen(ordner, vorschau, system_dateisystem(),
                         {.exiftool = exiftool, .vorlauf = vorlauf, .grundzeit = grundzeit, .werkzeuge = &w,
                          .melden = melden});
    };
  }

  // Two camera clips and a sound file.
  void karte_fuellen() {
    kamera_karte();
    bwf_machen(karte.ziel() / "DCIM/100MEDIA/T0001.WAV", "Rec", "R1", "2073600000", "48000", "1");
    name_geben("Ilvy");
  }

  std::vector<std::string> notices() const {
    std::vector<std::string> aus;
    for (const auto& d : ereignisse("notice")) aus.push_back(d["message"]);
    return aus;
  }

  // The clips of the card's entry that carry no metadata at all.
  std::size_t ohne_metadaten() {
    auto eintraege = log();
    if (eintraege.size() != 1) return 0;
    return static_cast<std::size_t>(std::ranges::count_if(eintraege[0].clips.liste(), [](const Clip& c) {
      return c.dauer == 0 && c.breite == 0 && c.hoehe == 0;
    }));
  }
};

TEST_F(WerkzeugGruende, EachFailureIsNamedOnTheTileAndInTheNotice) {
  struct Fall {
    const char* name;
    std::optional<Fehlverhalten> art;  // none: no ExifTool at all, or `skript`
    std::string kachel;                // what the tile adds
    std::string notice;                // of the editing XML
    const char* skript = nullptr;      // an ExifTool that is there but can't be run
  };
  const std::string ohne_perl = "ExifTool couldn't be started: its interpreter /nonexistent/perl isn't there";
  const std::string nicht_rechtzeitig = "ExifTool gave no answer in time";
  const std::string unlesbar = "ExifTool gave no readable answer";
  const std::vector<Fall> faelle = {
      {"hangs", Fehlverhalten::haengt, " \u00b7 3 clips have no metadata (" + nicht_rechtzeitig + ")",
       "Premiere/Resolve XML for Ilvy \u00b7 Card {0}: " + nicht_rechtzeitig + " \u2013 3 clips not read"},
      {"trickles", Fehlverhalten::troepfelt, " \u00b7 3 clips have no metadata (" + nicht_rechtzeitig + ")",
       "Premiere/Resolve XML for Ilvy \u00b7 Card {0}: " + nicht_rechtzeitig + " \u2013 3 clips not read"},
      {"ends at once", Fehlverhalten::sofort, " \u00b7 3 clips have no metadata (" + unlesbar + ")",
       "Premiere/Resolve XML for Ilvy \u00b7 Card {0}: " + unlesbar + " \u2013 3 clips not read"},
      {"prints garbage", Fehlverhalten::muell, " \u00b7 3 clips have no metadata (" + unlesbar + ")",
       "Premiere/Resolve XML for Ilvy \u00b7 Card {0}: " + unlesbar + " \u2013 3 clips not read"},
      {"prints without end", Fehlverhalten::endlos, " \u00b7 3 clips have no metadata (" + unlesbar + ")",
       "Premiere/Resolve XML for Ilvy \u00b7 Card {0}: " + unlesbar + " \u2013 3 clips not read"},
      // Values beyond any clip's: nothing of the answer can be taken.
      {"answers with absurd values", Fehlverhalten::absurd, " \u00b7 3 clips have no metadata (" + unlesbar + ")",
       "Premiere/Resolve XML for Ilvy \u00b7 Card {0}: " + unlesbar + " \u2013 3 clips not read"},
      {"isn't installed", std::nullopt, " \u00b7 3 clips have no metadata (ExifTool isn't installed)",
       "Premiere/Resolve XML for Ilvy \u00b7 Card {0}: ExifTool isn't installed \u2013 3 clips not read"},
      {"its interpreter isn't there", std::nullopt, " \u00b7 3 clips have no metadata (" + ohne_perl + ")",
       "Premiere/Resolve XML for Ilvy \u00b7 Card {0}: " + ohne_perl + " \u2013 3 clips not read",
       "#!/nonexistent/perl\n"},
      // The XML holds the one picture clip read (its file name has the card's number, which each case counts up).
      {"leaves a clip out", Fehlverhalten::auslassen, " \u00b7 1 clip has no metadata (ExifTool left it out)",
       "1 clip of Ilvy \u00b7 Card {0} ready for Premiere Pro and DaVinci Resolve: Test \u2013 Ilvy Card {0}.xml \u00b7 ExifTool left it "
       "out \u2013 1 clip not read"},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.name);
    for (const auto& e : fs::directory_iterator(karte.ziel()))
      if (e.path().filename() != "lost+found") fs::remove_all(e.path());
    for (const auto* ziel : {&haupt, &backup})
      for (const auto& e : fs::directory_iterator(ziel->ziel()))
        if (e.path().filename() != "lost+found") fs::remove_all(e.path());
    app->entries.setzen({});
    fenster.ereignisse.clear();
    fs::path ohne_interpreter;
    if (fall.skript) {
      ohne_interpreter = werkzeug.datei("ohne-perl/exiftool", fall.skript);
      fs::permissions(ohne_interpreter, fs::perms::owner_all);
    }
    mit_exiftool(fall.art      ? ProzessBefehl{falsches_exiftool(werkzeug, *fall.art).string(), {}}
                 : fall.skript ? ProzessBefehl{ohne_interpreter.string(), {}}
                               : ProzessBefehl{(werkzeug / "fehlt" / "exiftool").string(), {}},
                 fall.art == Fehlverhalten::haengt || fall.art == Fehlverhalten::troepfelt);
    karte_fuellen();
    sichern(karte.ziel());
    EXPECT_EQ(letzte_karte()["state"], "done") << letzte_karte();
    const std::string meldung = letzte_karte()["message"];
    EXPECT_TRUE(meldung.ends_with("verified on both drives" + fall.kachel)) << meldung;
    EXPECT_EQ(notices(), std::vector<std::string>{fmt::format(fmt::runtime(fall.notice),
                                                              fmt::format("{:02}", log().at(0).card_no))});
    // No clip is without metadata that the tile didn't count.
    const std::size_t gezaehlt = fall.art == Fehlverhalten::auslassen ? 1 : 3;
    EXPECT_EQ(ohne_metadaten(), gezaehlt);
    EXPECT_EQ(uebrig_nach(gestartete(werkzeug), std::chrono::seconds(5)), std::vector<pid_t>{});
  }
}

// An ExifTool stuck in a read of a drive that never answers (a hung card
// reader or network share) can't die when it is ended: the card doesn't
// wait for it. It ends verified within about one limit, its clips without
// metadata for that reason; once that drive is gone, no tool of it is left.
TEST_F(WerkzeugGruende, AnExiftoolStuckInAReadThatNeverAnswersDoesntHoldTheCard) {
  StummesMedium medium;
  ASSERT_TRUE(medium.ok()) << medium.fehler();
  const auto stumm = werkzeug.datei(
      "stumm/exiftool", fmt::format("#!/bin/sh\necho $$ >>'{}'\nexec cat '{}' >/dev/null\n",
                                    (werkzeug / "pids").string(), medium.datei().string()));
  fs::permissions(stumm, fs::perms::owner_all);
  const std::chrono::milliseconds grundzeit(2000);
  mit_exiftool({stumm.string(), {}}, true);
  karte_fuellen();
  const auto beginn = std::chrono::steady_clock::now();
  sichern(karte.ziel());
  const auto dauer = std::chrono::steady_clock::now() - beginn;
  const auto gestartet = gestartete(werkzeug);
  std::fprintf(stderr, "an ExifTool stuck in a read: the card ended after %.2f s (a run's limit without an answer %.1f s), "
               "%zu ExifTool started\n",
               std::chrono::duration<double>(dauer).count(), std::chrono::duration<double>(grundzeit).count(),
               gestartet.size());
  EXPECT_EQ(letzte_karte()["state"], "done") << letzte_karte();
  EXPECT_TRUE(letzte_karte()["message"].get<std::string>().ends_with(
      "verified on both drives \u00b7 3 clips have no metadata (ExifTool gave no answer in time)"))
      << letzte_karte();
  ASSERT_EQ(log().size(), 1u);
  EXPECT_EQ(log()[0].status, Kartenstatus::verifiziert());
  EXPECT_EQ(ohne_metadaten(), 3u);
  // They were ended, and are still there, in their read.
  ASSERT_FALSE(gestartet.empty());
  EXPECT_TRUE(std::ranges::any_of(gestartet, [](pid_t p) { return laeuft(p); }));
  medium.beenden();
  EXPECT_EQ(uebrig_nach(gestartet, std::chrono::seconds(5)), std::vector<pid_t>{});
  EXPECT_EQ(laufende_aus(werkzeug), std::vector<pid_t>{});
}

// ExifTool hung while the card was recognised: the card's clips start none.
TEST_F(WerkzeugGruende, ExiftoolThatHungAtTheRecognitionIsNotStartedForTheClips) {
  mit_exiftool({falsches_exiftool(werkzeug, Fehlverhalten::haengt).string(), {}}, true);
  const auto erkennen = hooks.kamera_erkennen;
  hooks.kamera_erkennen = [erkennen](const fs::path& quelle, Werkzeugsperre& w) {
    auto kennung = erkennen(quelle, w);
    w.exiftool_sperren();  // as a run past its limit marks it
    return kennung;
  };
  karte_fuellen();
  sichern(karte.ziel());
  EXPECT_EQ(letzte_karte()["state"], "done") << letzte_karte();
  EXPECT_TRUE(letzte_karte()["message"].get<std::string>().ends_with(
      " \u00b7 3 clips have no metadata (ExifTool gave no answer in time)"))
      << letzte_karte();
  EXPECT_EQ(gestartete(werkzeug), std::vector<pid_t>{});
}

}  // namespace
}  // namespace ovrel
