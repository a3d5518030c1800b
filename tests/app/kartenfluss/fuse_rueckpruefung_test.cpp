// Every copy on a drive whose file system runs through FUSE (exFAT through
// exfat-fuse) is read back from the medium, not from the device's cache the
// driver writes through: a clip of several read-back pieces, as backup and
// as main drive, and the copies a resume only reads back. Shown with the
// loop device's sectors read, and with a medium that keeps some written
// bytes wrong (ext4 on it beside, as the control). The drives lie on loop
// devices over images in RAM.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <stop_token>
#include <thread>

#include "als_niemand.h"
#include "app/karten_fixture.h"
#include "berichte/csv_export.h"
#include "berichte/kartenlog_seite.h"
#include "berichte/xlsx_export.h"
#include "log/kartenstand.h"
#include "log/log_datei.h"
#include "offload/karte_kopieren.h"
#include "offload/kopierlauf.h"
#include "platform/dateisystem_huelle.h"

namespace ovrel {
namespace {

using namespace test;

// A clip of three and a half read-back pieces.
constexpr std::uint64_t clip_groesse = 3 * rueck_stueck + rueck_stueck / 2;
// What the medium keeps wrong: every sector written with this at its start
// (tests/verfaelschendes_medium.c).
constexpr std::string_view marke = "OVREL-VERFAELSCH";

bool vorhanden(const std::string& programm) { return ausfuehren("command -v " + programm, false).status == 0; }

// Bytes read from the block device `geraet` since it was set up (its sectors
// read, /sys/block/<dev>/stat, third field, × 512).
std::uint64_t gelesene_bytes(const std::string& geraet) {
  std::ifstream stat("/sys/block/" + fs::path(geraet).filename().string() + "/stat");
  std::uint64_t ios = 0, merges = 0, sektoren = 0;
  stat >> ios >> merges >> sektoren;
  return sektoren * 512;
}

// A drive of `typ` ("exfat" through exfat-fuse, or "ext4") on a loop device
// over an image in RAM; with `verfaelscht`, the image lies under the medium
// that keeps marked sectors wrong. Torn down in order on every path.
class LoopLaufwerk {
 public:
  // `optionen`: mount options ("-o …") for the drive.
  LoopLaufwerk(const std::string& typ, unsigned megabytes, bool verfaelscht, const std::string& optionen = "")
      : ram_(Tmpfs{.kilobytes = (megabytes + 8) * 1024}) {
    if (!ram_.ok()) {
      fehler_ = ram_.fehler();
      return;
    }
    fs::path bild = ram_.ziel() / "bild.img";
    fs::create_directories(ordner_ / "medium");
    fs::create_directories(ordner_ / "laufwerk");
    if (!schritt("truncate -s " + std::to_string(megabytes) + "M " + shell_wort(bild))) return;
    if (verfaelscht) {
      if (!schritt(shell_wort(OVREL_VERFAELSCHER) + " " + shell_wort(bild) + " " + shell_wort(ordner_ / "medium")))
        return;
      medium_ = true;
      bild = ordner_ / "medium/bild";
    }
    schleife_.emplace(bild);
    if (!schleife_->ok()) {
      fehler_ = "no loop device: " + schleife_->fehler();
      return;
    }
    geraet_ = schleife_->geraet();
    const std::string mkfs = typ == "exfat" ? "mkfs.exfat" : "mkfs.ext4 -q -F";
    const std::string mount = (typ == "exfat" ? "mount.exfat-fuse " : "mount ") + optionen + " ";
    if (!schritt(mkfs + " " + shell_wort(geraet_)) ||
        !schritt(mount + shell_wort(geraet_) + " " + shell_wort(ordner_ / "laufwerk")))
      return;
    gemountet_ = true;
  }

  ~LoopLaufwerk() {
    if (gemountet_ && !schritt("umount " + shell_wort(ziel()))) schritt("umount -l " + shell_wort(ziel()));
    // Let go of and unmounted, the loop device detaches itself, and lets go
    // of its file a moment later.
    schleife_.reset();
    for (int i = 0; medium_ && i < 100; ++i) {
      if (schritt("umount " + shell_wort(ordner_ / "medium"))) medium_ = false;
      else std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (medium_) schritt("umount -l " + shell_wort(ordner_ / "medium"));
  }
  LoopLaufwerk(const LoopLaufwerk&) = delete;
  LoopLaufwerk& operator=(const LoopLaufwerk&) = delete;

  bool ok() const { return gemountet_; }
  const std::string& fehler() const { return fehler_; }
  fs::path ziel() const { return ordner_ / "laufwerk"; }
  // Bytes read from the loop device so far.
  std::uint64_t gelesen() const { return gelesene_bytes(geraet_); }

 private:
  bool schritt(const std::string& befehl) {
    auto [rc, aus] = ausfuehren(befehl);
    if (rc != 0 && fehler_.empty()) fehler_ = befehl + ": " + aus;
    return rc == 0;
  }

  TempOrdner ordner_;  // mount folders; removed last
  TestMount ram_;
  bool medium_ = false;
  std::optional<Schleife> schleife_;
  std::string geraet_;
  bool gemountet_ = false;
  std::string fehler_;
};

// A card of one clip in RAM; a marked clip holds the mark at the start of a
// sector in its second and third read-back pieces, which the medium below a
// drive keeps wrong. Those pieces are read back while the rest is written.
void clip_schreiben(const fs::path& pfad, bool markiert) {
  std::string inhalt(clip_groesse, '\0');
  std::uint64_t x = 0x9e3779b97f4a7c15ull;
  for (std::size_t i = 0; i + 8 <= inhalt.size(); i += 8) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    std::memcpy(inhalt.data() + i, &x, 8);
  }
  if (markiert)
    for (std::uint64_t stelle : {rueck_stueck + (5 << 20), 2 * rueck_stueck + (1 << 20)})
      inhalt.replace(stelle, marke.size(), marke);
  fs::create_directories(pfad.parent_path());
  std::ofstream(pfad, std::ios::binary).write(inhalt.data(), static_cast<std::streamsize>(inhalt.size()));
}

void werkzeuge_pruefen() {
  if (::access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/fuse: FUSE is not available here";
  if (!vorhanden("mount.exfat-fuse")) GTEST_SKIP() << "exfat-fuse is not installed";
}

class FuseRueckpruefung : public KartenTest {
 protected:
  std::optional<TestMount> kartenram;
  std::optional<TestMount> ram;  // the drive beside the one on the loop device

  void SetUp() override {
    KartenTest::SetUp();
    if (HasFatalFailure()) return;
    werkzeuge_pruefen();
    if (IsSkipped()) return;
    const unsigned kib = static_cast<unsigned>(clip_groesse >> 10) + 16 * 1024;
    kartenram.emplace(Tmpfs{.kilobytes = kib});
    ram.emplace(Tmpfs{.kilobytes = kib});
    ASSERT_TRUE(kartenram->ok()) << kartenram->fehler();
    ASSERT_TRUE(ram->ok()) << ram->fehler();
  }

  fs::path clip() const { return kartenram->ziel() / "DCIM/100MEDIA/C0001.MP4"; }

  // A fresh program state over `datenordner`, whose project saves to `haupt`
  // and `backup` (and is otherwise the fixture's, changed by `anpassen`); the
  // state it replaces.
  std::shared_ptr<AppState> neuer_zustand(const fs::path& datenordner, const fs::path& haupt, const fs::path& backup,
                                          const std::function<void(Config&)>& anpassen = {}) {
    auto vorher = app;
    app = std::make_shared<AppState>(datenordner, system_umgebung());
    Config c = vorher->config.kopie();
    c.dest_a = haupt;
    c.backups = {backup};
    if (anpassen) anpassen(c);
    app->config.setzen(c);
    app->projekt_offen.setzen(true);
    app->bestaetigt.setzen(true);
    return vorher;
  }

  // The user without rights to the drive's device may reach the card, both
  // drives and `datenordner`.
  void fuer_jeden_erreichbar(const fs::path& laufwerk, const fs::path& datenordner) {
    for (const fs::path& ordner : {laufwerk.parent_path(), ram->ziel().parent_path(), kartenram->ziel().parent_path()})
      fs::permissions(ordner, fs::perms::others_exec, fs::perm_options::add);
    fs::permissions(datenordner, fs::perms::all);
  }

  // Runs the card in `clip()` to `haupt` and `backup` with a fresh program
  // state, the drives emptied of earlier cards first; the final tile.
  nlohmann::json karte_sichern(const fs::path& haupt, const fs::path& backup) {
    for (const auto& ziel : {haupt, backup})
      for (const auto& e : fs::directory_iterator(ziel))
        if (e.path().filename() != "lost+found") fs::remove_all(e.path());
    TempOrdner datenordner;
    auto vorher = neuer_zustand(datenordner.pfad(), haupt, backup);
    name_geben(kartenram->ziel(), "Ann");
    fenster.ereignisse.clear();
    sichern(kartenram->ziel());
    auto ende = letzte_karte();
    app = vorher;
    return ende;
  }
};

// The exFAT drive reads back, from its device, at least the copy's bytes,
// whether it is the backup or the main drive.
TEST_F(FuseRueckpruefung, AClipOfManyPiecesIsReadBackFromTheDeviceAsBackupAndAsMainDrive) {
  clip_schreiben(clip(), false);
  for (bool als_haupt : {false, true}) {
    SCOPED_TRACE(als_haupt ? "exFAT as main drive" : "exFAT as backup");
    LoopLaufwerk exfat("exfat", 320, false);
    ASSERT_TRUE(exfat.ok()) << exfat.fehler();
    const std::uint64_t vorher = exfat.gelesen();
    auto ende = als_haupt ? karte_sichern(exfat.ziel(), ram->ziel()) : karte_sichern(ram->ziel(), exfat.ziel());
    const std::uint64_t gelesen = exfat.gelesen() - vorher;
    EXPECT_EQ(ende["state"], "done") << ende;
    EXPECT_GE(gelesen, clip_groesse) << "of the copy's " << clip_groesse << " bytes, only " << gelesen
                                     << " were read back from the device";
  }
}

// A copy whose bytes on the medium differ from what was written is never
// called verified, and the message names it; the same card without marks on
// the same drive is verified. ext4 on the same medium is the control.
TEST_F(FuseRueckpruefung, ACopyKeptWrongByItsMediumIsNamedOnExfatAsOnExt4) {
  struct Fall {
    const char* typ;
    bool als_haupt;
  };
  const Fall faelle[] = {{"exfat", false}, {"exfat", true}, {"ext4", false}};
  if (::access(OVREL_VERFAELSCHER, X_OK) != 0) FAIL() << "no medium program at " << OVREL_VERFAELSCHER;
  for (const auto& fall : faelle) {
    SCOPED_TRACE(std::string(fall.typ) + (fall.als_haupt ? " as main drive" : " as backup"));
    LoopLaufwerk laufwerk(fall.typ, 320, true);
    ASSERT_TRUE(laufwerk.ok()) << laufwerk.fehler();
    const fs::path haupt = fall.als_haupt ? laufwerk.ziel() : ram->ziel();
    const fs::path backup = fall.als_haupt ? ram->ziel() : laufwerk.ziel();
    for (bool markiert : {true, false}) {
      SCOPED_TRACE(markiert ? "marked clip" : "clean clip");
      clip_schreiben(clip(), markiert);
      auto ende = karte_sichern(haupt, backup);
      if (!markiert) {
        EXPECT_EQ(ende["state"], "done") << ende;
        continue;
      }
      EXPECT_EQ(ende["state"], "error") << ende;
      const std::string meldung = ende.value("message", "");
      EXPECT_TRUE(meldung.starts_with("Checksum mismatch: " + laufwerk.ziel().string() + "/")) << meldung;
      EXPECT_TRUE(meldung.ends_with("/DCIM/100MEDIA/C0001.MP4")) << meldung;
    }
  }
}

// Lets the copy to `laufwerk` write its last byte, then stops the run: the
// copy is whole on the drive, its tail written by the driver but not flushed
// nor read back, as a run ended by a crash or a pulled card leaves it.
class NachDemLetztenByte : public DateisystemHuelle {
 public:
  NachDemLetztenByte(fs::path laufwerk, std::stop_source& halt)
      : DateisystemHuelle(system_dateisystem()), laufwerk_(std::move(laufwerk)), halt_(halt) {}

  std::expected<std::unique_ptr<SchreibDatei>, std::error_code> schreiben_oeffnen(const fs::path& p,
                                                                                  Anlegen art) override {
    auto datei = innen().schreiben_oeffnen(p, art);
    if (!datei || !p.string().starts_with(laufwerk_.string() + "/")) return datei;
    return std::make_unique<Datei>(std::move(*datei), halt_);
  }

 private:
  class Datei : public SchreibDatei {
   public:
    Datei(std::unique_ptr<SchreibDatei> echt, std::stop_source& halt) : echt_(std::move(echt)), halt_(halt) {}
    std::expected<void, std::error_code> schreiben(std::span<const std::byte> d) override {
      auto ok = echt_->schreiben(d);
      geschrieben_ += d.size();
      if (geschrieben_ >= clip_groesse) halt_.request_stop();
      return ok;
    }
    std::expected<void, std::error_code> abschliessen() override { return echt_->abschliessen(); }
    std::expected<void, std::error_code> bereich_sichern(std::uint64_t von, std::uint64_t laenge) override {
      return echt_->bereich_sichern(von, laenge);
    }
    void anstossen() override { echt_->anstossen(); }

   private:
    std::unique_ptr<SchreibDatei> echt_;
    std::stop_source& halt_;
    std::uint64_t geschrieben_ = 0;
  };

  fs::path laufwerk_;
  std::stop_source& halt_;
};

// A copy the run wrote whole and was stopped before reading back is read
// back by the resume from the medium, not from what the driver left in its
// device's cache: the marked one is never verified, the clean one is, from
// at least its bytes read from the device.
TEST_F(FuseRueckpruefung, AResumeReadsTheCopiesItOnlyChecksFromTheMedium) {
  if (::access(OVREL_VERFAELSCHER, X_OK) != 0) FAIL() << "no medium program at " << OVREL_VERFAELSCHER;
  const std::vector<Pruefsumme> algos{Pruefsumme::Md5};
  const Fortschrittsmeldung still = [](std::uint64_t, std::uint64_t) {};
  for (bool markiert : {true, false}) {
    SCOPED_TRACE(markiert ? "marked clip" : "clean clip");
    LoopLaufwerk exfat("exfat", 320, true);
    ASSERT_TRUE(exfat.ok()) << exfat.fehler();
    clip_schreiben(clip(), markiert);
    for (const auto& e : fs::directory_iterator(ram->ziel())) fs::remove_all(e.path());
    const fs::path haupt = ram->ziel() / "Ann_Card 01";
    const fs::path backup = exfat.ziel() / "Ann_Card 01";
    fs::create_directories(haupt);
    fs::create_directories(backup);
    const fs::path kopie = backup / "DCIM/100MEDIA/C0001.MP4";

    std::stop_source halt;
    NachDemLetztenByte laufwerk(exfat.ziel(), halt);
    auto erster = karte_kopieren(kartenram->ziel(), haupt, {backup}, algos, {}, false, still, laufwerk, {}, {},
                                 halt.get_token());
    ASSERT_FALSE(erster);
    EXPECT_EQ(erster.error(), kopie_angehalten);
    ASSERT_TRUE(fs::exists(kopie));
    ASSERT_EQ(fs::file_size(kopie), clip_groesse) << "the stopped run left no whole copy: nothing is tested";

    const std::uint64_t vorher = exfat.gelesen();
    auto fortgesetzt = karte_kopieren_fortsetzen(kartenram->ziel(), haupt, {backup}, algos, still, system_dateisystem());
    const std::uint64_t gelesen = exfat.gelesen() - vorher;
    if (markiert) {
      ASSERT_FALSE(fortgesetzt) << "the copy kept wrong by its medium was verified";
      EXPECT_EQ(fortgesetzt.error(), "Checksum mismatch: " + kopie.string());
    } else {
      ASSERT_TRUE(fortgesetzt) << fortgesetzt.error();
      EXPECT_GE(gelesen, clip_groesse) << "of the copy's " << clip_groesse << " bytes, only " << gelesen
                                       << " were read back from the device";
    }
  }
}

// A user without rights to the exFAT drive's device (not root, not in the
// group disk) saves a card onto it as the backup: its copy is read back
// through the driver's cache, not from the medium. The card ends amber, and
// none of its documents calls that copy verified or read back from disk: the
// certificates on both drives, the card log's header and closing sentence,
// the CSV and the XLSX.
TEST_F(FuseRueckpruefung, ACopyNotReadBackFromItsMediumIsCalledVerifiedInNoDocument) {
  clip_schreiben(clip(), false);
  LoopLaufwerk exfat("exfat", 320, false, "-o umask=0");
  ASSERT_TRUE(exfat.ok()) << exfat.fehler();
  TempOrdner datenordner;
  fuer_jeden_erreichbar(exfat.ziel(), datenordner.pfad());
  auto vorher = neuer_zustand(datenordner.pfad(), ram->ziel(), exfat.ziel());
  name_geben(kartenram->ziel(), "Ann");
  test::als_niemand([&] { sichern(kartenram->ziel()); });
  auto ende = letzte_karte();
  ASSERT_TRUE(log_alle_abwarten(std::chrono::seconds(60)));
  const std::vector<Entry> eintraege = log();
  // Inserted again, the card isn't called saved: its copies weren't verified
  // on their medium, and the tile says so under the same label.
  test::als_niemand([&] { sichern(kartenram->ziel()); });
  auto wieder = letzte_karte();
  EXPECT_EQ(log().size(), 1u);
  app = vorher;
  EXPECT_EQ(wieder["state"], "dupe") << wieder;
  EXPECT_EQ(wieder.value("reason", ""), "cache") << wieder;
  EXPECT_TRUE(wieder.value("message", "").starts_with("Copied before on ")) << wieder;
  EXPECT_EQ(wieder.value("message", "").find("Already saved"), std::string::npos) << wieder;
  EXPECT_EQ(ende["state"], "warn") << ende;
  ASSERT_EQ(eintraege.size(), 1u);
  const Entry& e = eintraege[0];
  EXPECT_TRUE(e.warnung.starts_with(nicht_auf_medium_anfang)) << e.warnung;
  EXPECT_FALSE(kopien_verifiziert(e));

  const fs::path ordner = fs::path("Test/Ann/Ann_Card 01");
  for (const fs::path& wurzel : {ram->ziel(), exfat.ziel()}) {
    SCOPED_TRACE(wurzel.string());
    const std::string zertifikat = lesen(wurzel / ordner / "Ann_Card 01 certificate.html");
    ASSERT_FALSE(zertifikat.empty());
    EXPECT_EQ(zertifikat.find("2 copies verified"), std::string::npos) << zertifikat;
    EXPECT_EQ(zertifikat.find("every copy read back from disk</dd>"), std::string::npos) << zertifikat;
    EXPECT_EQ(zertifikat.find("read back from each drive"), std::string::npos) << zertifikat;
    EXPECT_EQ(zertifikat.find("<dd class=ok>"), std::string::npos) << zertifikat;
    EXPECT_NE(zertifikat.find(" \u00b7 1 copy verified by checksum, 1 not verified on the medium</dd>"),
              std::string::npos)
        << zertifikat;
    EXPECT_NE(zertifikat.find(", every copy read back from disk but the one on "), std::string::npos) << zertifikat;
    EXPECT_NE(zertifikat.find("was read back through a cache, not from the drive itself, and is not verified on its "
                              "medium."),
              std::string::npos)
        << zertifikat;
  }

  BerichtDaten daten;
  daten.production = "Test";
  daten.entries = eintraege;
  const std::string seite = kartenlog_seite(daten, datenordner / "previews", std::chrono::system_clock::now());
  EXPECT_NE(seite.find("<div><b>0 / 1</b>cards saved</div>"), std::string::npos) << seite;
  EXPECT_NE(seite.find("<div><b>0\u00d7</b>verified ("), std::string::npos) << seite;
  EXPECT_NE(seite.find("<div><b>1</b>not verified on the medium</div>"), std::string::npos) << seite;
  EXPECT_EQ(seite.find("read back from each drive"), std::string::npos) << seite;
  EXPECT_NE(seite.find("<footer>1 card was copied, but not verified on the medium: read back through a cache, not "
                       "from the drive itself.</footer>"),
            std::string::npos)
      << seite;
  EXPECT_NE(seite.find("<td class=warn>" + e.warnung + "</td>"), std::string::npos) << seite;

  const std::string csv = csv_text(daten);
  EXPECT_EQ(csv.find("Saved and verified"), std::string::npos) << csv;
  EXPECT_NE(csv.find("," + e.warnung + "\n"), std::string::npos) << csv;
  const fs::path xlsx = datenordner / "Card log.xlsx";
  ASSERT_TRUE(xlsx_schreiben(daten, xlsx, std::chrono::system_clock::now(), system_dateisystem()));
  const auto [status, texte] = ausfuehren("unzip -p " + shell_wort(xlsx.string()), false);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(texte.find("Saved and verified"), std::string::npos) << texte;
  EXPECT_NE(texte.find(">" + e.warnung + "<"), std::string::npos) << texte;
}

// A card saved while its backup's copies couldn't be read back from their
// medium (amber), shot on and inserted again: its earlier copies count as
// saved nowhere. No text calls them saved and "Only new clips" isn't
// offered: the whole card is saved again into a folder of its own, its tile
// saying why. It ends green only where every file then has a copy verified
// on its medium: by the same user without rights to the drive's device it
// ends amber again and stays in its reader; with those rights (root) it is
// verified and ejected.
TEST_F(FuseRueckpruefung, AnAmberCardShotOnIsSavedWholeAgainNeverCalledSaved) {
  struct Fall {
    const char* name;
    bool mit_rechten;
  };
  for (const Fall fall : {Fall{"the same user", false}, Fall{"with rights to the device", true}}) {
    SCOPED_TRACE(fall.name);
    LoopLaufwerk exfat("exfat", 64, false, "-o umask=0");
    ASSERT_TRUE(exfat.ok()) << exfat.fehler();
    for (const fs::path& wurzel : {ram->ziel(), kartenram->ziel()})
      for (const auto& e : fs::directory_iterator(wurzel)) fs::remove_all(e.path());
    const fs::path clips = kartenram->ziel() / "DCIM/100MEDIA";
    fs::create_directories(clips);
    std::ofstream(clips / "C0001.MP4", std::ios::binary) << std::string(1 << 20, 'a') << "erster";
    TempOrdner datenordner;
    fuer_jeden_erreichbar(exfat.ziel(), datenordner.pfad());
    auto vorher = neuer_zustand(datenordner.pfad(), ram->ziel(), exfat.ziel(), [](Config& c) { c.auswerfen = true; });
    name_geben(kartenram->ziel(), "Ann");
    fenster.ereignisse.clear();
    test::als_niemand([&] { sichern(kartenram->ziel()); });
    const nlohmann::json erste = letzte_karte();
    ASSERT_TRUE(log_alle_abwarten(std::chrono::seconds(60)));
    const std::vector<Entry> amber = log();

    // One clip more on the card, inserted again.
    std::ofstream(clips / "C0002.MP4", std::ios::binary) << std::string(1 << 20, 'b') << "zweiter";
    {
      std::lock_guard l(mutex);
      ausgeworfen.clear();
    }
    fenster.ereignisse.clear();
    if (fall.mit_rechten) sichern(kartenram->ziel());
    else test::als_niemand([&] { sichern(kartenram->ziel()); });
    ASSERT_TRUE(log_alle_abwarten(std::chrono::seconds(60)));
    const nlohmann::json ende = letzte_karte();
    const std::vector<Entry> danach = log();
    const std::vector<nlohmann::json> karten = ereignisse("card");
    const bool gefragt = !ereignisse("fortsetzung").empty();
    const std::size_t ausgeworfen_danach = [&] {
      std::lock_guard l(mutex);
      return ausgeworfen.size();
    }();
    app = vorher;

    ASSERT_EQ(erste["state"], "warn") << erste;
    ASSERT_EQ(amber.size(), 1u);
    ASSERT_EQ(kartenstand(amber[0]).art, Kartenstand::Art::NichtAufMedium);
    EXPECT_FALSE(gefragt) << "\"Only new clips\" was offered for a card whose earlier copy isn't verified";
    // Saved again only where the new copy is verified on its medium; copied again where it isn't.
    const std::string grund = std::string(fall.mit_rechten ? "Saved again" : "Copied again") +
                              ": Ann_Card 01 was copied before, but not verified on the medium";
    for (const nlohmann::json& k : karten) {
      SCOPED_TRACE(k.dump());
      EXPECT_NE(k["state"], "dupe");
      EXPECT_NE(k["state"], "decide");
      const std::string meldung = k.value("message", "");
      for (std::string_view wort : {"lready saved", "saved and verified", "New clips only", "continues"})
        EXPECT_EQ(meldung.find(wort), std::string::npos) << wort;
    }
    EXPECT_TRUE(ende.value("message", "").starts_with(grund)) << ende;
    ASSERT_EQ(danach.size(), 2u);
    const Entry& wieder = danach[1];
    EXPECT_EQ(wieder.folder, "Ann/Ann_Card 02");
    EXPECT_EQ(wieder.files, 2u) << "the whole card is saved again";
    for (const fs::path& ziel : {ram->ziel(), exfat.ziel()})
      for (const char* datei : {"C0001.MP4", "C0002.MP4"})
        EXPECT_TRUE(gleich(clips / datei, ziel / "Test/Ann/Ann_Card 02/DCIM/100MEDIA" / datei)) << ziel << " " << datei;
    // Green, and ejected, only with a copy of every file verified on its medium.
    if (fall.mit_rechten) {
      EXPECT_EQ(ende["state"], "done") << ende;
      EXPECT_EQ(kartenstand(wieder).art, Kartenstand::Art::Verifiziert);
      EXPECT_EQ(ausgeworfen_danach, 1u);
    } else {
      EXPECT_EQ(ende["state"], "warn") << ende;
      EXPECT_EQ(ende.value("reason", ""), "cache") << ende;
      EXPECT_EQ(kartenstand(wieder).art, Kartenstand::Art::NichtAufMedium);
      EXPECT_EQ(ausgeworfen_danach, 0u);
    }
    if (!fall.mit_rechten) {
      for (const nlohmann::json& k : karten) {
        EXPECT_NE(k["state"], "done") << k;
      }
    }
  }
}

}  // namespace
}  // namespace ovrel
