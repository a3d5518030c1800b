#include "detect/clips.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "detect/clip_vorlauf.h"
#include "detect/werkzeuge.h"
#include "detect/falsches_exiftool.h"
#include "log/entry.h"
#include "medien_fixture.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

using test::clip_machen;

// Width and height of a picture as ffprobe reads them, e.g. "240x136".
std::string bildgroesse(const std::filesystem::path& bild) {
  auto r = prozess_ausfuehren({"ffprobe", {"-v", "error", "-show_entries", "stream=width,height", "-of",
                                           "csv=p=0:s=x", "file:" + bild.string()}});
  if (!r || r->exit_code != 0) return "unreadable";
  auto text = r->ausgabe;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

const Clip* finden(const std::vector<Clip>& clips, std::string_view name) {
  for (auto& c : clips)
    if (c.name == name) return &c;
  return nullptr;
}

TEST(ClipsLesen, CameraCard) {
  test::TempOrdner karte, vorschau;
  clip_machen(karte / "CLIP/A.mp4");
  clip_machen(karte / "CLIP/B.mov", {"-c:v", "prores_ks", "-profile:v", "3"}, "25", "0.5");
  clip_machen(karte / "CLIP/TC.mov", {"-timecode", "01:00:00:12"});
  karte.datei("CLIP/kaputt.mov", "not a movie");
  karte.datei("CLIP/.hidden.mp4", "x");
  karte.datei("ascmhl/0001.mov", "x");
  karte.datei("CLIP/notes.txt", "x");

  auto clips = clips_lesen(karte.pfad(), vorschau.pfad(), system_dateisystem());
  std::vector<std::string> namen;
  for (auto& c : clips) namen.push_back(c.name);
  EXPECT_EQ(namen, (std::vector<std::string>{"CLIP/A.mp4", "CLIP/B.mov", "CLIP/TC.mov", "CLIP/kaputt.mov"}));

  const Clip& a = clips.at(0);
  EXPECT_EQ(a.codec, "H.264");
  EXPECT_EQ(a.breite, 64u);
  EXPECT_EQ(a.hoehe, 36u);
  EXPECT_EQ(a.fps, 25.0);
  EXPECT_NEAR(a.dauer, 1.0, 0.05);
  EXPECT_EQ(a.timecode, "");
  EXPECT_EQ(a.vorschau, "0000.jpg");
  EXPECT_EQ(a.sync, "");
  EXPECT_EQ(bildgroesse(vorschau / "0000.jpg"), "240x136");

  EXPECT_EQ(clips.at(1).codec, "ProRes 422 HQ");
  EXPECT_EQ(clips.at(1).vorschau, "0001.jpg");
  EXPECT_EQ(bildgroesse(vorschau / "0001.jpg"), "240x136");
  EXPECT_EQ(clips.at(2).timecode, "01:00:00:12");  // rebuilt from the timecode track

  const Clip& kaputt = clips.at(3);
  EXPECT_EQ(kaputt.dauer, 0);
  EXPECT_EQ(kaputt.vorschau, std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(vorschau / "0003.jpg"));
}

TEST(ClipsLesen, SoundFilesAndPositions) {
  test::TempOrdner karte, vorschau;
  test::bwf_machen(karte / "a1.wav", "Recorder", "", "172800000");
  test::bwf_machen(karte / "a2.WAV", "Recorder", "", "0", "44100");
  clip_machen(karte / "b.mp4", {}, "25", "0.5");

  auto clips = clips_lesen(karte.pfad(), vorschau / "Vorschau/0123456789abcdef", system_dateisystem());
  ASSERT_EQ(clips.size(), 3u);
  EXPECT_EQ(clips[0].codec, "WAV · 48 kHz · 24-bit · 2 ch");
  EXPECT_EQ(clips[0].timecode, "01:00:00");
  EXPECT_EQ(clips[0].vorschau, std::nullopt);
  EXPECT_EQ(clips[1].codec, "WAV · 44.1 kHz · 24-bit · 2 ch");
  EXPECT_EQ(clips[1].timecode, "00:00:00");
  EXPECT_EQ(clips[2].vorschau, "0002.jpg");  // positions count the sound files too
  EXPECT_EQ(bildgroesse(vorschau / "Vorschau/0123456789abcdef/0002.jpg"), "240x136");
}

TEST(ClipsLesen, FrameSequences) {
  test::TempOrdner karte, vorschau;
  for (int i = 1; i <= 30; ++i) karte.datei(fmt::format("DNG/A_{:04}.dng", i), "frame");
  for (int i = 1; i <= 23; ++i) karte.datei(fmt::format("KURZ/B_{:04}.dng", i), "frame");
  for (int i = 1; i <= 25; ++i) karte.datei(fmt::format("DCIM/100RAW/IMG_{:04}.DNG", i), "frame");
  for (int i = 1; i <= 24; ++i) karte.datei(fmt::format("ARI/A_{:04}.ari", i), "frame");
  clip_machen(karte / "ARI/clip.mov", {}, "25", "0.2");

  auto clips = clips_lesen(karte.pfad(), vorschau.pfad(), system_dateisystem());
  ASSERT_EQ(clips.size(), 2u + 25 + 1 + 23);
  const Clip* ari = finden(clips, "ARI");
  ASSERT_TRUE(ari);
  EXPECT_EQ(ari->codec, "ARRIRAW · 24 frames");
  EXPECT_EQ(ari->vorschau, std::nullopt);
  EXPECT_TRUE(finden(clips, "ARI/clip.mov"));
  const Clip* dng = finden(clips, "DNG");
  ASSERT_TRUE(dng);
  EXPECT_EQ(dng->codec, "CinemaDNG · 30 frames");
  EXPECT_EQ(dng->dauer, 0);  // no frame rate known
  EXPECT_TRUE(finden(clips, "DCIM/100RAW/IMG_0025.DNG"));
  EXPECT_TRUE(finden(clips, "KURZ/B_0023.dng"));
}

TEST(ClipsLesen, NamesThatLookLikeOptionsOrProtocols) {
  test::TempOrdner karte, vorschau;
  const std::vector<std::string> namen = {"-n.mp4", "concat:x|y.mp4", "#1 $HOME @a.mp4", "line\nbreak.mp4",
                                          " leading.mp4", "line\nbreak $HOME @a.mp4", "not utf-8 \xff.mp4"};
  for (auto& name : namen) clip_machen(karte / name, {}, "25", "0.2");
  // Read at the end, and ahead during the copy through a kept-running ExifTool.
  ClipVorlauf vorlauf(karte.pfad(), exiftool_pfad(), 1, 2);
  for (auto& name : namen) vorlauf.verifiziert(name);
  for (ClipVorlauf* v : {static_cast<ClipVorlauf*>(nullptr), &vorlauf}) {
    SCOPED_TRACE(v ? "read ahead" : "read at the end");
    auto clips = clips_lesen(karte.pfad(), vorschau / (v ? "2" : "1"), system_dateisystem(), {.vorlauf = v});
    std::vector<std::string> gelesen;
    for (auto& c : clips) {
      gelesen.push_back(c.name);
      EXPECT_EQ(c.codec, "H.264") << c.name;
      EXPECT_EQ(c.breite, 64u) << c.name;
      EXPECT_TRUE(c.vorschau.has_value()) << c.name;
    }
    std::vector<std::string> erwartet = namen;
    std::sort(erwartet.begin(), erwartet.end());
    std::sort(gelesen.begin(), gelesen.end());
    EXPECT_EQ(gelesen, erwartet);
  }
}

TEST(ClipsLesen, NoThumbnailsWithoutFfmpegOrFolder) {
  test::TempOrdner karte, vorschau;
  clip_machen(karte / "A.mp4", {}, "25", "0.2");
  std::string pfad = std::getenv("PATH");
  setenv("PATH", "/nonexistent", 1);  // ExifTool is still found in its system place
  auto ohne_ffmpeg = clips_lesen(karte.pfad(), vorschau / "a", system_dateisystem());
  setenv("PATH", pfad.c_str(), 1);
  ASSERT_EQ(ohne_ffmpeg.size(), 1u);
  EXPECT_EQ(ohne_ffmpeg[0].codec, "H.264");
  EXPECT_EQ(ohne_ffmpeg[0].vorschau, std::nullopt);

  vorschau.datei("datei", "a file where the folder should be");
  auto ohne_ordner = clips_lesen(karte.pfad(), vorschau / "datei/fp", system_dateisystem());
  ASSERT_EQ(ohne_ordner.size(), 1u);
  EXPECT_EQ(ohne_ordner[0].vorschau, std::nullopt);
}

// Sound alone in a file with a video clip's name: an MP3 of about a second.
void ton_als_video(const std::filesystem::path& ziel) {
  std::filesystem::create_directories(ziel.parent_path());
  test::ffmpeg_ausgabe(ziel, {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=duration=1", "-c:a",
                              "libmp3lame", "-f", "mp3"});
}

// One card with every kind of item: video clips (one with a timecode track,
// one that is no movie, one that holds only sound), sound files, folded and
// unfolded frame sequences, stills under DCIM and names that look like options.
void gemischte_karte(const test::TempOrdner& karte) {
  clip_machen(karte / "CLIP/A.mp4");
  clip_machen(karte / "CLIP/B.mov", {"-c:v", "prores_ks", "-profile:v", "3"}, "25", "0.5");
  clip_machen(karte / "CLIP/TC.mov", {"-timecode", "01:00:00:12"});
  karte.datei("CLIP/kaputt.mov", "not a movie");
  ton_als_video(karte / "CLIP/ton.mov");
  test::bwf_machen(karte / "SOUND/a1.wav", "Recorder", "", "172800000");
  test::bwf_machen(karte / "SOUND/a2.WAV", "Recorder", "", "0", "44100");
  for (int i = 1; i <= 30; ++i) karte.datei(fmt::format("DNG/A_{:04}.dng", i), "frame");
  for (int i = 1; i <= 5; ++i) karte.datei(fmt::format("KURZ/B_{:04}.dng", i), "frame");
  for (int i = 1; i <= 6; ++i) karte.datei(fmt::format("DCIM/100CANON/IMG_{:04}.CR3", i), "still");
  for (std::string name : {"-n.mp4", "#1 $HOME @a.mp4", " leading.mp4"})
    clip_machen(karte / "ODD" / name, {}, "25", "0.2");
}

TEST(ClipsLesen, ParallelReadingGivesTheSerialList) {
  test::TempOrdner karte, vorschau;
  gemischte_karte(karte);
  auto seriell = clips_lesen(karte.pfad(), vorschau / "1", system_dateisystem(), {.prozesse = 1});
  ASSERT_EQ(seriell.size(), 5u + 2 + 1 + 5 + 6 + 3);
  EXPECT_EQ(finden(seriell, "CLIP/A.mp4")->codec, "H.264");
  EXPECT_EQ(finden(seriell, "CLIP/TC.mov")->timecode, "01:00:00:12");
  EXPECT_EQ(finden(seriell, "SOUND/a1.wav")->timecode, "01:00:00");
  EXPECT_EQ(finden(seriell, "DNG")->codec, "CinemaDNG · 30 frames");
  EXPECT_GT(finden(seriell, "CLIP/ton.mov")->dauer, 0);
  EXPECT_EQ(finden(seriell, "CLIP/ton.mov")->vorschau, std::nullopt);
  // Batches of unequal size (22 items in 4), and one process per item.
  for (std::size_t prozesse : {4, 30}) {
    auto ordner = vorschau / std::to_string(prozesse);
    std::vector<ClipsStand> staende;
    auto parallel = clips_lesen(karte.pfad(), ordner, system_dateisystem(),
                                {.prozesse = prozesse, .melden = [&](const ClipsStand& s) { staende.push_back(s); }});
    ASSERT_EQ(parallel.size(), seriell.size()) << prozesse;
    for (std::size_t i = 0; i < seriell.size(); ++i) {
      EXPECT_EQ(parallel[i], seriell[i]) << prozesse << " processes, item " << i << ": " << seriell[i].name;
      if (seriell[i].vorschau) {
        EXPECT_EQ(test::lesen(ordner / *seriell[i].vorschau), test::lesen(vorschau / "1" / *seriell[i].vorschau))
            << seriell[i].name;
      }
    }
    // The stand only grows and ends with every item read and every thumbnail tried.
    ASSERT_FALSE(staende.empty());
    EXPECT_EQ(staende.front().gelesen, 0u);
    for (std::size_t i = 1; i < staende.size(); ++i) {
      EXPECT_GE(staende[i].gelesen, staende[i - 1].gelesen);
      EXPECT_GE(staende[i].vorschauen, staende[i - 1].vorschauen);
    }
    EXPECT_EQ(staende.back().gelesen, seriell.size());
    EXPECT_EQ(staende.back().vorschauen_gesamt, 6u);  // the video clips with a duration
    EXPECT_EQ(staende.back().vorschauen, 6u);
  }
}

// ffmpeg runs only for files with a picture in them: a file that ExifTool
// reads as sound alone, under whatever name, keeps its duration and gets no
// thumbnail without a process started for it.
TEST(ClipsLesen, NoFfmpegForFilesThatHoldOnlySound) {
  test::TempOrdner karte, vorschau, werkzeug;
  clip_machen(karte / "A.mov", {}, "25", "0.2");
  ton_als_video(karte / "B.MOV");
  ton_als_video(karte / "C.mp4");
  ton_als_video(karte / "D.CR3");
  auto protokoll = werkzeug / "aufrufe.txt";
  auto ffmpeg = werkzeug.datei("ffmpeg", fmt::format(R"(#!/bin/sh
for a; do case $a in file:*) echo "$a" >>'{}';; esac; done
exec {} "$@"
)", protokoll.string(), ffmpeg_pfad().value().string()));
  ASSERT_EQ(::chmod(ffmpeg.c_str(), 0755), 0);
  std::string pfad = std::getenv("PATH");
  setenv("PATH", (werkzeug.pfad().string() + ":" + pfad).c_str(), 1);
  auto clips = clips_lesen(karte.pfad(), vorschau.pfad(), system_dateisystem());
  setenv("PATH", pfad.c_str(), 1);

  ASSERT_EQ(clips.size(), 4u);
  EXPECT_EQ(clips[0].vorschau, "0000.jpg");
  for (std::size_t i = 1; i < clips.size(); ++i) {
    EXPECT_GT(clips[i].dauer, 0.5) << clips[i].name;
    EXPECT_EQ(clips[i].vorschau, std::nullopt) << clips[i].name;
  }
  // Only the movie was handed to ffmpeg (its input and its output).
  EXPECT_EQ(test::lesen(protokoll),
            fmt::format("file:{}\nfile:{}\n", (karte / "A.mov").string(), (vorschau / "0000.jpg").string()));
}

TEST(ClipsLesen, AFailingExiftoolLosesOnlyItsOwnBatch) {
  test::TempOrdner karte, vorschau, werkzeug;
  // Nine clips in three batches of three; the middle batch holds the file
  // that makes this ExifTool stop halfway through its output.
  for (std::string name : {"a1", "a2", "a3", "b1", "b2_FAIL", "b3", "c1", "c2", "c3"})
    clip_machen(karte / (name + ".mp4"), {}, "25", "0.2");
  auto exiftool = werkzeug.datei("exiftool", fmt::format(R"(#!/bin/sh
for a; do liste=$a; done
if grep -q FAIL "$liste"; then printf '[{{"SourceFile": "'; exit 1; fi
exec {} "$@"
)", exiftool_pfad().programm));
  ASSERT_EQ(::chmod(exiftool.c_str(), 0755), 0);
  std::vector<ClipsStand> staende;
  auto clips = clips_lesen(karte.pfad(), vorschau.pfad(), system_dateisystem(),
                           {.prozesse = 3, .exiftool = ProzessBefehl{exiftool.string(), {}},
                            .melden = [&](const ClipsStand& s) { staende.push_back(s); }});
  ASSERT_EQ(clips.size(), 9u);
  for (std::size_t i = 0; i < clips.size(); ++i) {
    const bool verloren = i >= 3 && i < 6;
    EXPECT_EQ(clips[i].codec, verloren ? "" : "H.264") << clips[i].name;
    EXPECT_EQ(clips[i].breite, verloren ? 0u : 64u) << clips[i].name;
    EXPECT_EQ(clips[i].vorschau.has_value(), !verloren) << clips[i].name;
  }
  EXPECT_EQ(clips[4].name, "b2_FAIL.mp4");
  ASSERT_FALSE(staende.empty());
  EXPECT_EQ(staende.back().gelesen, 9u);
}

// An ExifTool that writes the files of each run's argument file to `protokoll`, then runs the real one.
std::filesystem::path protokollierendes_exiftool(const test::TempOrdner& werkzeug,
                                                 const std::filesystem::path& protokoll) {
  auto exiftool = werkzeug.datei("exiftool", fmt::format(R"(#!/bin/sh
for a; do liste=$a; done
cat "$liste" >>'{}'
exec {} "$@"
)", protokoll.string(), exiftool_pfad().programm));
  EXPECT_EQ(::chmod(exiftool.c_str(), 0755), 0);
  return exiftool;
}

// Every file of the card handed to `vorlauf` as the copy would, relative to the card.
void alle_verifiziert(const test::TempOrdner& karte, ClipVorlauf& vorlauf) {
  std::vector<std::filesystem::path> dateien;
  for (auto& e : std::filesystem::recursive_directory_iterator(karte.pfad()))
    if (e.is_regular_file()) dateien.push_back(e.path().lexically_relative(karte.pfad()));
  std::sort(dateien.begin(), dateien.end());
  for (auto& d : dateien) vorlauf.verifiziert(d);
}

// The clips read ahead during the copy are the serial list: the reading at
// the end asks ExifTool only for what the reading ahead leaves to it (frame
// sequences), and the stand still only grows to every item.
TEST(ClipsLesen, ReadingAheadDuringTheCopyGivesTheSerialList) {
  test::TempOrdner karte, vorschau, werkzeug;
  gemischte_karte(karte);
  auto seriell = clips_lesen(karte.pfad(), vorschau / "1", system_dateisystem(), {.prozesse = 1});
  auto protokoll = werkzeug / "am_ende.txt";
  auto exiftool = protokollierendes_exiftool(werkzeug, protokoll);

  // Batches of three, two at once: some run while files still come, the rest at the end.
  ClipVorlauf vorlauf(karte.pfad(), exiftool_pfad(), 2, 3);
  alle_verifiziert(karte, vorlauf);
  std::vector<ClipsStand> staende;
  auto clips = clips_lesen(karte.pfad(), vorschau / "2", system_dateisystem(),
                           {.prozesse = 4, .exiftool = ProzessBefehl{exiftool.string(), {}}, .vorlauf = &vorlauf,
                            .melden = [&](const ClipsStand& s) { staende.push_back(s); }});
  ASSERT_EQ(clips.size(), seriell.size());
  for (std::size_t i = 0; i < seriell.size(); ++i) EXPECT_EQ(clips[i], seriell[i]) << seriell[i].name;

  std::vector<std::string> am_ende;
  std::istringstream zeilen(test::lesen(protokoll));
  for (std::string z; std::getline(zeilen, z);) am_ende.push_back(std::filesystem::path(z).lexically_relative(karte.pfad()).string());
  std::sort(am_ende.begin(), am_ende.end());
  EXPECT_EQ(am_ende, (std::vector<std::string>{"DNG/A_0001.dng", "KURZ/B_0001.dng", "KURZ/B_0002.dng",
                                               "KURZ/B_0003.dng", "KURZ/B_0004.dng", "KURZ/B_0005.dng"}));
  ASSERT_FALSE(staende.empty());
  for (std::size_t i = 1; i < staende.size(); ++i) EXPECT_GE(staende[i].gelesen, staende[i - 1].gelesen);
  EXPECT_EQ(staende.back().gelesen, seriell.size());
}

// A reading ahead whose ExifTool fails, or one that can't even start,
// leaves its files to the reading at the end: the list is whole all the same.
TEST(ClipsLesen, AFailedReadingAheadLeavesItsFilesToTheEnd) {
  test::TempOrdner karte, vorschau, werkzeug;
  gemischte_karte(karte);
  auto seriell = clips_lesen(karte.pfad(), vorschau / "1", system_dateisystem(), {.prozesse = 1});
  auto stirbt = werkzeug.datei("stirbt", "#!/bin/sh\nread -r zeile\nprintf '[{\"SourceFile\": \"'\nexit 1\n");
  ASSERT_EQ(::chmod(stirbt.c_str(), 0755), 0);
  for (const auto& befehl : {ProzessBefehl{stirbt.string(), {}}, ProzessBefehl{(werkzeug / "fehlt").string(), {}}}) {
    SCOPED_TRACE(befehl.programm);
    ClipVorlauf vorlauf(karte.pfad(), befehl, 2, 3);
    alle_verifiziert(karte, vorlauf);
    auto clips = clips_lesen(karte.pfad(), vorschau / "2", system_dateisystem(), {.vorlauf = &vorlauf});
    ASSERT_EQ(clips.size(), seriell.size());
    for (std::size_t i = 0; i < seriell.size(); ++i) EXPECT_EQ(clips[i], seriell[i]) << seriell[i].name;
  }
}

// The peak of this process's resident memory, in bytes.
std::size_t hoechster_speicher() {
  std::ifstream status("/proc/self/status");
  for (std::string zeile; std::getline(status, zeile);)
    if (zeile.starts_with("VmHWM:")) return std::stoull(zeile.substr(6)) * 1024;
  return 0;
}

// An ExifTool that hangs, one that prints without end and one that answers
// with absurd values, read at once and kept running: each reading ends within
// its limits, no process of them is left, memory stays bounded, and no value
// out of range is kept. Every clip is without metadata, and why: an answer
// of nothing but absurd values is one that can't be read.
TEST(ClipsLesen, AnExiftoolThatMisbehavesIsEndedAndItsValuesAreChecked) {
  using test::Fehlverhalten;
  test::TempOrdner karte;
  for (std::string name : {"a1", "a2", "a3", "a4"}) clip_machen(karte / (name + ".mp4"), {}, "25", "0.2");
  for (auto art : {Fehlverhalten::haengt, Fehlverhalten::endlos, Fehlverhalten::absurd}) {
    // Time for the one that hangs to pass; the others end by themselves or by their output.
    const auto grundzeit = art == Fehlverhalten::haengt ? std::chrono::milliseconds(1000) : werkzeug_grundzeit;
    for (bool vorab : {false, true}) {
      SCOPED_TRACE(fmt::format("{} {}", test::name(art), vorab ? "kept running" : "at once"));
      test::TempOrdner werkzeug, vorschau;
      const ProzessBefehl exiftool{test::falsches_exiftool(werkzeug, art).string(), {}};
      const std::size_t speicher_vorher = hoechster_speicher();
      std::optional<ClipVorlauf> vorlauf;
      if (vorab) {
        vorlauf.emplace(karte.pfad(), exiftool, 2, 2, grundzeit);
        alle_verifiziert(karte, *vorlauf);
      }
      ClipsStand letzter;
      auto clips = clips_lesen(karte.pfad(), vorschau.pfad(), system_dateisystem(),
                               {.prozesse = 2, .exiftool = exiftool, .vorlauf = vorlauf ? &*vorlauf : nullptr,
                                .grundzeit = grundzeit, .melden = [&](const ClipsStand& s) { letzter = s; }});
      vorlauf.reset();
      ASSERT_EQ(clips.size(), 4u);
      EXPECT_EQ(letzter.ohne_metadaten, 4u);
      Entry e;
      e.clips = clips;
      EXPECT_LT(entry_text_im_log(e).size(), 4000u);
      for (const auto& c : clips) {
        EXPECT_EQ(c, (Clip{.name = c.name})) << c.name;
      }
      // The one that hangs may be ended before it could write its id (a
      // busy disk); the reason given shows it ran past its limit.
      EXPECT_EQ(letzter.metadaten_grund,
                std::optional(art == Fehlverhalten::haengt ? ExifOhneAntwort::zu_spaet : ExifOhneAntwort::sonst));
      if (art != Fehlverhalten::haengt) {
        EXPECT_FALSE(test::gestartete(werkzeug).empty());
      }
      EXPECT_EQ(test::uebrig_nach(test::gestartete(werkzeug), std::chrono::milliseconds(0)), std::vector<pid_t>{});
      EXPECT_EQ(test::laufende_aus(werkzeug), std::vector<pid_t>{});
      EXPECT_LT(hoechster_speicher() - speicher_vorher, std::size_t{64} << 20);
    }
  }
}

TEST(ClipsLesen, EmptyCardMakesNoThumbnailFolder) {
  test::TempOrdner karte, vorschau;
  karte.datei("readme.txt", "x");
  EXPECT_TRUE(clips_lesen(karte.pfad(), vorschau / "fp", system_dateisystem()).empty());
  EXPECT_FALSE(std::filesystem::exists(vorschau / "fp"));
}

}  // namespace
}  // namespace ovrel
