// Sound sync of small productions shot across midnight and with clocks a day
// apart: every clip finds its sound, by timecode or by waveform alone, with
// the offset exact to the frame, whichever of the two cards came first.
#include "tonsync/ton_sync.h"

#include <gtest/gtest.h>

#include <map>

#include <fmt/format.h>

#include "aufzeichnung.h"
#include "temp_ordner.h"
#include "ton_medien.h"
#include "xmeml_pruefen.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;

// A recorder's broadcast WAVE, mono at 8 kHz (forty minutes stay small), of
// level-moving pink noise starting `start` seconds after midnight of `tag`.
void rekorder_machen(const fs::path& ziel, int sekunden, long start, const std::string& tag) {
  // The card folder is made before the recording is written into it, since the writer is given
  // only the file's path.
  fs::create_directories(ziel.parent_path());
  // The broadcast WAVE's time_reference counts samples since midnight, so the start in seconds is
  // multiplied by the 8000 Hz rate: 85800 s, which is 23:50:00, gives 686,400,000; the day goes
  // separately into origination_date.
  test::ffmpeg_ausgabe(ziel, {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                              fmt::format("anoisesrc=d={}:c=pink:r=8000:a=0.5:seed=21", sekunden), "-af",
                              test::rauschen_pegel, "-c:a", "pcm_s16le", "-write_bext", "1", "-metadata",
                              fmt::format("time_reference={}", start * 8000), "-metadata", "origination_date=" + tag,
                              "-f", "wav"});
}

// One camera clip, whose ten seconds of sound are cut from the recorder's file, so its only link
// to the recording is the sound itself and, when given, its timecode.
struct Aufnahme {
  const char* name;
  int ab;                // seconds into the recording where its 10 s of sound begin
  const char* tag;       // the camera's recording day
  const char* timecode;  // none: the camera writes no timecode
};

// One case: the recorder's length and start in seconds after midnight, its day, the clips, and the
// method every match must use.
struct Produktion {
  const char* kurz;
  const char* name;
  int rekorder_sekunden;
  long rekorder_start;
  const char* rekorder_tag;
  std::vector<Aufnahme> clips;
  const char* methode;  // how every clip is expected to be placed
};

// The first two nights run from 85800 s (23:50) for 2400 s to 00:30, so clip B at 1200 s lies at
// 00:10 the next day. In CameraClockInUtc the recorder starts at 84600 s (23:30), while the clips'
// timecode reads 01:30, two hours off, so only the waveform can place them. In the jammed case the
// timecode matches the recorder although the date is a day later.
const std::vector<Produktion> produktionen = {
    {"NightByTimecode",
     "a night from 23:50 for 40 minutes, by timecode",
     2400,
     85800,
     "2024-05-14",
     {{"A_2358.mov", 480, "2024-05-14", "23:58:00:00"}, {"B_0010.mov", 1200, "2024-05-15", "00:10:00:00"}},
     "timecode"},
    {"NightByWaveform",
     "a night from 23:50 for 40 minutes, by waveform only",
     2400,
     85800,
     "2024-05-14",
     {{"A_2358.mov", 480, "2024-05-14", nullptr}, {"B_0010.mov", 1200, "2024-05-15", nullptr}},
     "waveform"},
    {"CameraADayAhead",
     "a camera a day ahead of the recorder, the timecode matching",
     40,
     43200,
     "2024-05-17",
     {{"A.mov", 5, "2024-05-18", "12:00:05:00"}, {"B.mov", 20, "2024-05-18", "12:00:20:00"}},
     "timecode"},
    {"CameraClockInUtc",
     "a camera in UTC, the recorder local: 01:30 against 23:30 the day before",
     40,
     84600,
     "2024-05-14",
     {{"A.mov", 5, "2024-05-15", "01:30:05:00"}, {"B.mov", 20, "2024-05-15", "01:30:20:00"}},
     "waveform"},
    {"CameraDateInUtcTimecodeJammed",
     "a camera date in UTC, the timecode jammed to the recorder's",
     40,
     84600,
     "2024-05-14",
     {{"A.mov", 5, "2024-05-15", "23:30:05:00"}, {"B.mov", 20, "2024-05-15", "23:30:20:00"}},
     "timecode"},
};

// Lets gtest print a failing case by its description rather than as raw bytes.
void PrintTo(const Produktion& p, std::ostream* aus) { *aus << p.name; }

class NachtSync : public ::testing::TestWithParam<Produktion> {
 protected:
  // The recording is rendered once into medien_ under a name built from its length and start, then
  // copied into the recorder card.
  void anlegen(const Produktion& p) {
    auto rekorder = medien_ / fmt::format("rec-{}-{}.wav", p.rekorder_sekunden, p.rekorder_start);
    rekorder_machen(rekorder, p.rekorder_sekunden, p.rekorder_start, p.rekorder_tag);
    fs::create_directories(rekorder_);
    fs::copy_file(rekorder, rekorder_ / "REC001.WAV");
    for (const auto& c : p.clips) {
      std::vector<std::string> optionen;
      // The timecode option is passed only when the case gives one, so waveform cases get clips
      // with no timecode at all.
      if (c.timecode) optionen = {"-timecode", c.timecode};
      // The filter trims the recording to [ab, ab+10) and resets its timestamps, so the clip's
      // sound starts at zero: for A_2358.mov that is seconds 480 to 490.
      test::kameraclip_machen(kamera_ / "CLIP" / c.name, "10",
                              fmt::format("[1:a]atrim=start={}:end={},asetpts=PTS-STARTPTS[a]", c.ab, c.ab + 10),
                              rekorder, c.tag, optionen);
    }
  }

  // Each clip is logged as ten seconds long, the length kameraclip_machen is given.
  Entry eintrag(const fs::path& ordner, std::vector<std::string> clips) {
    Entry e;
    e.production = "Night";
    e.dest_a = ordner.string();
    e.status = Kartenstatus::verifiziert();
    for (auto& name : clips) e.clips.push_back(Clip{.name = std::move(name), .dauer = 10});
    return e;
  }

  // The notices are cleared first so that the second pass of the test sees only its own run.
  void lauf(std::vector<Entry> log, const fs::path& karte, const char* label) {
    kartenlog_.setzen(std::move(log));
    aufzeichnung_.ereignisse.clear();
    ton_sync({kartenlog_, daten_ / "log.json"}, aufzeichnung_, "Night", true, karte, label, videos_ / "Night",
             system_dateisystem());
  }

  // Keys join the card folder to the clip's name, so clips of the same name on two cards can't
  // overwrite each other.
  std::map<std::string, std::string> notizen() {
    std::map<std::string, std::string> aus;
    for (auto& e : kartenlog_.kopie())
      for (auto& c : e.clips) aus[(fs::path(e.dest_a) / c.name).string()] = c.sync;
    return aus;
  }

  // Progress lines are dropped because whether they appear depends on how long the run takes.
  std::vector<std::string> meldungen() {
    std::vector<std::string> aus;
    for (auto& [name, daten] : aufzeichnung_.ereignisse) {
      auto text = daten.at("message").get<std::string>();
      if (!text.ends_with(" files compared")) aus.push_back(std::move(text));
    }
    return aus;
  }

  test::TempOrdner medien_, wurzel_, daten_, videos_;
  fs::path rekorder_ = wurzel_ / "Night/Ton/Ton_Card 01";
  fs::path kamera_ = wurzel_ / "Night/Cam/Cam_Card 01";
  Nachgeladen<Logbuch> kartenlog_;
  test::Aufzeichnung aufzeichnung_;
};

TEST_P(NachtSync, EveryClipIsSyncedWithItsExactOffset) {
  const Produktion& p = GetParam();
  anlegen(p);
  std::vector<std::string> namen;
  std::map<std::string, std::string> erwartet;
  std::string rekorder_notiz;
  for (const auto& c : p.clips) {
    namen.push_back(std::string("CLIP/") + c.name);
    erwartet[(kamera_ / "CLIP" / c.name).string()] = fmt::format("REC001.WAV \u00b7 {}", p.methode);
    rekorder_notiz += fmt::format("{}{} \u00b7 {}", rekorder_notiz.empty() ? "" : ", ", c.name, p.methode);
  }
  // The recorder's note lists every clip in order, for example "A_2358.mov · timecode, B_0010.mov
  // · timecode".
  erwartet[(rekorder_ / "REC001.WAV").string()] = rekorder_notiz;

  for (bool kamera_zuletzt : {true, false}) {
    SCOPED_TRACE(kamera_zuletzt ? "camera card after the recorder card" : "recorder card after the camera card");
    // Removed before each pass, so the second order starts without what the first left in that
    // folder.
    fs::remove_all(daten_ / "Tonsync/Paare");
    auto rekorder = eintrag(rekorder_, {"REC001.WAV"}), kamera = eintrag(kamera_, namen);
    const char* label = kamera_zuletzt ? "Cam Card 01" : "Ton Card 01";
    const char* angezeigt = kamera_zuletzt ? "Cam \u00b7 Card 01" : "Ton \u00b7 Card 01";
    // The card being synced is always the last entry of the log, with the other card already
    // recorded before it.
    if (kamera_zuletzt)
      lauf({rekorder, kamera}, kamera_, label);
    else
      lauf({kamera, rekorder}, rekorder_, label);
    // With two clips by timecode the outcome reads "2 clips synced with sound (2 by timecode)".
    EXPECT_EQ(meldungen(), (std::vector<std::string>{
                               fmt::format("Syncing sound to picture for {} \u2026", angezeigt),
                               fmt::format("Sound sync for {}: {} clips synced with sound ({} by {}) \u00b7 XML for "
                                           "Premiere and Resolve in Videos \u203a ovrel",
                                           angezeigt, p.clips.size(), p.clips.size(), p.methode)}));
    EXPECT_EQ(notizen(), erwartet);

    // The sound's in point on each pair's timeline: the clip's place in the recording, to the frame.
    pugi::xml_document dok;
    auto xml = videos_ / "Night" / fmt::format("Night \u2013 Synced \u00b7 {}.xml", label);
    ASSERT_NO_FATAL_FAILURE(test::xmeml_pruefen(xml, dok));
    for (std::size_t k = 0; k < p.clips.size(); ++k) {
      auto knoten = dok.select_node(fmt::format("//clipitem[@id='st1-{}']", k).c_str()).node();
      // The sound's in point in frames is the clip's second in the recording times 25, for example
      // 480 × 25 = 12000 for A_2358.mov.
      EXPECT_EQ(knoten.child("in").text().as_llong(), p.clips[k].ab * 25) << p.clips[k].name;
      EXPECT_EQ(knoten.child("start").text().as_llong(), 0) << p.clips[k].name;
    }
  }
}

// Each case's test is named after its short name.
INSTANTIATE_TEST_SUITE_P(Produktionen, NachtSync, ::testing::ValuesIn(produktionen),
                         [](const ::testing::TestParamInfo<Produktion>& info) { return info.param.kurz; });

}  // namespace
}  // namespace ovrel
