// Sound-sync media made once per test program with the real ffmpeg: a
// recorder file of pink noise with a moving level (bext start 12:00:00 on
// 2024-05-17) and camera clips whose sound is cut from it at known offsets,
// plus clips that must find no partner.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "medien_fixture.h"
#include "temp_ordner.h"

namespace ovrel::test {

inline const std::string rauschen_pegel = "volume='0.2+0.8*abs(sin(2.1*t)*sin(5.3*t))':eval=frame";

// A mono 24-bit broadcast WAVE of `sekunden` of level-moving pink noise.
inline void rekorder_machen(const std::filesystem::path& ziel, const std::string& sekunden, int seed,
                            const std::string& zeitreferenz, const std::string& datum) {
  std::filesystem::create_directories(ziel.parent_path());
  ffmpeg_ausgabe(ziel, {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "anoisesrc=d=" + sekunden + ":c=pink:r=48000:a=0.5:seed=" + std::to_string(seed), "-af",
                        rauschen_pegel, "-c:a", "pcm_s24le", "-write_bext", "1", "-metadata",
                        "time_reference=" + zeitreferenz, "-metadata", "origination_date=" + datum, "-f", "wav"});
}

// A 25 fps clip of `sekunden` whose stereo PCM sound comes from the lavfi
// graph `ton` (an audio filter graph with output [a] that may read input 1,
// `quelle`), recorded on `tag`; extra output options such as a timecode.
inline void kameraclip_machen(const std::filesystem::path& ziel, const std::string& sekunden, const std::string& ton,
                              const std::filesystem::path& quelle, const std::string& tag,
                              std::vector<std::string> optionen = {}) {
  std::filesystem::create_directories(ziel.parent_path());
  std::vector<std::string> a = {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                "testsrc=size=64x36:rate=25:duration=" + sekunden};
  if (!quelle.empty()) a.insert(a.end(), {"-i", "file:" + quelle.string()});
  a.insert(a.end(), {"-filter_complex", ton, "-map", "0:v", "-map", "[a]", "-t", sekunden, "-c:v", "libx264",
                     "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le", "-ac", "2", "-ar", "48000", "-metadata",
                     "creation_time=" + tag + "T10:00:00Z"});
  a.insert(a.end(), optionen.begin(), optionen.end());
  ffmpeg_ausgabe(ziel, std::move(a));
}

struct TonMedien {
  TempOrdner ordner;
  std::filesystem::path rekorder;    // 40 s from 12:00:00, day 2024-05-17
  std::filesystem::path versetzt;    // 20 s, its sound from 12.345 s into the recording
  std::filesystem::path frueher;     // 20 s, started 2 s before the recorder
  std::filesystem::path timecode;    // 10 s, timecode 12:00:05:00
  std::filesystem::path fremd;       // 20 s of other noise
  std::filesystem::path still;       // 20 s of silence
  std::filesystem::path anderer_tag; // like `versetzt`, but recorded two days later
};

// The media, made on first use and kept for the whole test program.
inline const TonMedien& ton_medien() {
  static TonMedien* m = [] {
    auto* t = new TonMedien;
    auto& o = t->ordner;
    t->rekorder = o / "Ton/REC001.WAV";
    rekorder_machen(t->rekorder, "40", 7, "2073600000", "2024-05-17");
    auto auszug = [&](const char* ab) { return std::string("[1:a]atrim=start=") + ab + ",asetpts=PTS-STARTPTS[a]"; };
    t->versetzt = o / "Bild/A_versetzt.mov";
    kameraclip_machen(t->versetzt, "20", auszug("12.345"), t->rekorder, "2024-05-17");
    t->frueher = o / "Bild/B_frueher.mov";
    kameraclip_machen(t->frueher, "20",
                      "anoisesrc=d=2:c=pink:r=48000:a=0.5:seed=99[n];[1:a]atrim=end=18[r];[n][r]concat=n=2:v=0:a=1[a]",
                      t->rekorder, "2024-05-17");
    t->timecode = o / "Bild/C_timecode.mov";
    kameraclip_machen(t->timecode, "10", auszug("5"), t->rekorder, "2024-05-17", {"-timecode", "12:00:05:00"});
    t->fremd = o / "Bild/D_fremd.mov";
    kameraclip_machen(t->fremd, "20", "anoisesrc=d=20:c=pink:r=48000:a=0.5:seed=3," + rauschen_pegel + "[a]", {},
                      "2024-05-17");
    t->still = o / "Bild/E_still.mov";
    kameraclip_machen(t->still, "20", "anullsrc=r=48000:cl=stereo[a]", {}, "2024-05-17");
    t->anderer_tag = o / "Bild/F_anderer_tag.mov";
    kameraclip_machen(t->anderer_tag, "20", auszug("12.345"), t->rekorder, "2024-05-19");
    return t;
  }();
  return *m;
}

}  // namespace ovrel::test
