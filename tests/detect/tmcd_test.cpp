/*
 * Builds QuickTime files byte by byte and checks tmcd_lesen, which reads a timecode start in
 * seconds. It finds the timecode track in moov, follows its first chunk offset to a frame counter
 * in mdat and divides that counter by the track's frame count. trak nests hdlr, a one-entry stsd
 * and a stco or co64 table under mdia, minf and stbl. datei places moov and mdat so that the
 * offset points exactly at the counter. A second test checks clips written by ffmpeg.
 */
#include "detect/tmcd.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "medien_fixture.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

// Big-endian: the highest byte comes first.
std::string be32(std::uint32_t v) {
  return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}
std::string be64(std::uint64_t v) { return be32(std::uint32_t(v >> 32)) + be32(std::uint32_t(v)); }
std::string box(std::string_view typ, const std::string& inhalt) {
  // The 32-bit size counts the 8-byte header as well as the body.
  return be32(std::uint32_t(8 + inhalt.size())) + std::string(typ) + inhalt;
}
std::string box64(std::string_view typ, const std::string& inhalt) {
  // A size field of 1 means a 64-bit size follows the type; 16 covers the size, the type and that
  // 64-bit field.
  return be32(1) + std::string(typ) + be64(16 + inhalt.size()) + inhalt;
}

struct Spur {
  std::string handler = "tmcd";
  std::string format = "tmcd";
  unsigned char bilder = 25;
  bool co64 = false;
};

// A track whose first chunk lies at `versatz`.
std::string trak(const Spur& s, std::uint64_t versatz) {
  // The handler type follows 8 zero bytes and is followed by 12 reserved zero bytes.
  std::string hdlr = box("hdlr", std::string(8, '\0') + s.handler + std::string(12, '\0'));
  // After the size and format, 24 zero bytes come before the frame-count byte and one pad byte,
  // giving the declared 34 bytes.
  std::string eintrag = be32(34) + s.format + std::string(24, '\0') + char(s.bilder) + '\0';
  std::string stsd = box("stsd", std::string(4, '\0') + be32(1) + eintrag);
  // Each table has one entry, in 32 or 64 bits, pointing at the counter.
  std::string chunks = s.co64 ? box("co64", std::string(4, '\0') + be32(1) + be64(versatz))
                              : box("stco", std::string(4, '\0') + be32(1) + be32(std::uint32_t(versatz)));
  return box("trak", box("mdia", hdlr + box("minf", box("stbl", stsd + chunks))));
}

// normal uses a 32-bit moov size, gross uses a 64-bit size, and bis_zum_ende uses size 0, meaning
// the box runs to the end of the file.
enum class Moov { normal, gross, bis_zum_ende };

// moov followed by mdat holding the counter (or mdat first for a moov running to the end).
std::string datei(const std::vector<Spur>& spuren, std::uint32_t zaehler, Moov art = Moov::normal) {
  auto moov_bauen = [&](std::uint64_t versatz) {
    std::string inhalt;
    for (auto& s : spuren) inhalt += trak(s, versatz);
    if (art == Moov::gross) return box64("moov", inhalt);
    if (art == Moov::bis_zum_ende) return be32(0) + "moov" + inhalt;
    return box("moov", inhalt);
  };
  std::string mdat = box("mdat", be32(zaehler));
  // With mdat first, its 8-byte header puts the counter at offset 8.
  if (art == Moov::bis_zum_ende) return mdat + moov_bauen(8);
  // All fields are fixed-width, so moov's length does not depend on the offset. Building it once
  // with 0 measures it, and the counter then lies at moov's length plus mdat's 8-byte header.
  std::size_t laenge = moov_bauen(0).size();
  return moov_bauen(laenge + 8) + mdat;
}

TEST(TmcdLesen, BoxLayouts) {
  test::TempOrdner tmp;
  Spur video{.handler = "vide", .format = "avc1"};
  Spur falsches_format{.format = "abcd"};
  struct Fall { const char* name; std::string inhalt; std::optional<double> start; };
  // Worked values: 90012 / 25 = 3600.48; 900000 / 25 = 36000; a frame count of 0 is treated as 1,
  // so 900 / 1 = 900; 250 / 25 = 10; 300 / 30 = 10; 50 / 25 = 2. The last case cuts off two of the
  // counter's four bytes.
  Fall faelle[] = {
      {"stco", datei({Spur{}}, 90012), 3600.48},
      {"co64", datei({Spur{.co64 = true}}, 900000), 36000.0},
      {"zero frames count as one", datei({Spur{.bilder = 0}}, 900), 900.0},
      {"64-bit moov size", datei({Spur{}}, 250, Moov::gross), 10.0},
      {"moov to the end of the file", datei({Spur{}}, 250, Moov::bis_zum_ende), 10.0},
      {"video track first", datei({video, Spur{.bilder = 30}}, 300), 10.0},
      {"description not tmcd is passed over", datei({falsches_format, Spur{}}, 50), 2.0},
      {"only a video track", datei({video}, 50), std::nullopt},
      {"no moov", box("mdat", be32(5)), std::nullopt},
      {"counter beyond the end", datei({Spur{}}, 5).substr(0, datei({Spur{}}, 5).size() - 2), std::nullopt},
      {"empty", "", std::nullopt},
  };
  // Each case is written to its own file, named after the case.
  for (auto& f : faelle) {
    auto pfad = tmp.datei(std::string(f.name) + ".mov", f.inhalt);
    auto start = tmcd_lesen(pfad);
    ASSERT_EQ(start.has_value(), f.start.has_value()) << f.name;
    if (start) {
      EXPECT_DOUBLE_EQ(*start, *f.start) << f.name;
    }
  }
  EXPECT_FALSE(tmcd_lesen(tmp / "missing.mov"));
}

TEST(TmcdLesen, TimecodeTracksWrittenByFfmpeg) {
  test::TempOrdner tmp;
  // The expected 3600.48 is one hour plus 12 frames at 25 per second.
  test::clip_machen(tmp / "pal.mov", {"-timecode", "01:00:00:12"});
  test::clip_machen(tmp / "ntsc.mov", {"-timecode", "00:01:00:00"}, "30000/1001");
  // This clip is written without a timecode, so there is no track to read.
  test::clip_machen(tmp / "ohne.mov");
  EXPECT_DOUBLE_EQ(tmcd_lesen(tmp / "pal.mov").value_or(-1), 3600.48);
  EXPECT_DOUBLE_EQ(tmcd_lesen(tmp / "ntsc.mov").value_or(-1), 60.0);  // 1800 frames at a base of 30
  EXPECT_FALSE(tmcd_lesen(tmp / "ohne.mov"));
}

}  // namespace
}  // namespace ovrel
