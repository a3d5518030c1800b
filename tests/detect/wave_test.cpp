/*
 * Tests wave_lesen, which walks the chunks of a RIFF, RF64 or BW64 WAVE file and fills a WaveInfo
 * from its fmt, bext, iXML, ds64 and data chunks. The WaveTest fixture writes each hand-built file
 * from wave_bau.h to a fresh name and reads it back through the real file system. ffmpeg_wav
 * produces real Broadcast WAVE files so the same reader is also checked against a common encoder.
 */
#include "detect/wave.h"

#include <gtest/gtest.h>

#include "detect/wave_bau.h"
#include "mount_fixture.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

using test::bext;
using test::chunk;
using test::fmt;
using test::le;
using test::wave;

class WaveTest : public ::testing::Test {
 protected:
  // The counter gives every call a new file name, so the cases in one test never overwrite one
  // another.
  std::optional<WaveInfo> lies(const std::string& inhalt) {
    return wave_lesen(ordner_.datei("f" + std::to_string(++n_) + ".wav", inhalt), system_dateisystem());
  }
  test::TempOrdner ordner_;
  int n_ = 0;
};

// Writes a sine with ffmpeg and the given extra arguments; the path, or empty
// after a failure reported to gtest.
std::filesystem::path ffmpeg_wav(const test::TempOrdner& o, const std::string& argumente) {
  auto ziel = o / "ffmpeg.wav";
  // The sine lasts 0.5 s at 48000 Hz with two 24-bit channels: 24000 frames of 6 bytes each, which
  // the data_size checks below expect.
  auto [rc, aus] = test::ausfuehren(
      "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i sine=frequency=440:duration=0.5:sample_rate=48000 "
      "-ac 2 -c:a pcm_s24le -write_bext 1 " + argumente + " " + test::shell_wort(ziel.string()));
  EXPECT_EQ(rc, 0) << aus;
  return ziel;
}

TEST_F(WaveTest, FfmpegBroadcastWave) {
  auto datei = ffmpeg_wav(ordner_,
                          "-metadata originator='ZOOM F8n' -metadata originator_reference=REF0042 "
                          "-metadata origination_date=2024:05:01 -metadata time_reference=2073600000");
  auto info = wave_lesen(datei, system_dateisystem());
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->has_bext);
  EXPECT_EQ(info->originator, "ZOOM F8n");
  EXPECT_EQ(info->originator_reference, "REF0042");
  // The colons of the written date come back as hyphens.
  EXPECT_EQ(info->origination_date, "2024-05-01");
  EXPECT_EQ(info->time_reference, 2073600000u);
  EXPECT_EQ(info->sample_rate, 48000u);
  EXPECT_EQ(info->channels, 2);
  EXPECT_EQ(info->block_align, 6);
  EXPECT_EQ(info->data_size, 24000u * 6);
  EXPECT_TRUE(info->ixml.empty());
}

TEST_F(WaveTest, FfmpegRf64WithDs64) {
  // Forcing RF64 makes the sizes come from ds64 rather than from the 32-bit fields.
  auto datei = ffmpeg_wav(ordner_, "-rf64 always -metadata time_reference=4800");
  ASSERT_EQ(test::lesen(datei).substr(0, 4), "RF64");
  auto info = wave_lesen(datei, system_dateisystem());
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->has_bext);
  EXPECT_EQ(info->time_reference, 4800u);
  EXPECT_EQ(info->data_size, 24000u * 6);
}

TEST_F(WaveTest, NotWave) {
  EXPECT_FALSE(wave_lesen(ordner_ / "fehlt.wav", system_dateisystem()));
  // The form type is cut short, so there is no complete "WAVE".
  EXPECT_FALSE(lies("RIFF\0\0\0\0WAV"));
  EXPECT_FALSE(lies("RIFF" + le(4, 4) + "AVI "));
  EXPECT_FALSE(lies("FORM" + le(4, 4) + "AIFF"));
  // The identifier must match exactly; lower case is rejected.
  EXPECT_FALSE(lies(wave({}, "riff")));
  // A valid header with no chunks is not a failure; it yields a default WaveInfo.
  auto leer = lies(wave({}));
  ASSERT_TRUE(leer);
  EXPECT_EQ(*leer, WaveInfo{});
}

TEST_F(WaveTest, Bw64IsReadLikeRiff) {
  // One 24-bit channel gives a block align of 1 × 24 / 8 = 3.
  auto info = lies(wave({chunk("fmt ", fmt(1, 96000)), chunk("data", std::string(30, 'x'))}, "BW64"));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->sample_rate, 96000u);
  EXPECT_EQ(info->channels, 1);
  EXPECT_EQ(info->block_align, 3);
  EXPECT_EQ(info->data_size, 30u);
}

// 345 bytes is one short of the minimum, so the whole chunk is ignored and its fields stay empty
// rather than being partly read.
TEST_F(WaveTest, BextLengthDecides) {
  auto kurz = lies(wave({chunk("bext", bext("Sound Devices", "R", "2024-01-02", 7, 345))}));
  ASSERT_TRUE(kurz);
  EXPECT_FALSE(kurz->has_bext);
  EXPECT_EQ(kurz->originator, "");
  EXPECT_EQ(kurz->time_reference, 0u);
  auto genau = lies(wave({chunk("bext", bext("Sound Devices", "R", "2024-01-02", 7, 346))}));
  ASSERT_TRUE(genau);
  EXPECT_TRUE(genau->has_bext);
  EXPECT_EQ(genau->originator, "Sound Devices");
  EXPECT_EQ(genau->time_reference, 7u);
}

TEST_F(WaveTest, BextTexts) {
  struct Fall { std::string roh, text; };
  // A value that fills all 32 bytes has no terminating NUL and is kept whole.
  for (const auto& f : {Fall{"Sound Devices", "Sound Devices"},          // 13 letters, 19 NULs
                        Fall{"  Zoom F6   ", "Zoom F6"},
                        Fall{"\tCaf\xE9\xA0", "Caf\xC3\xA9"},             // Latin-1 é kept, U+00A0 trimmed
                        Fall{"A\0B", "A"},                                 // cut at the first NUL
                        Fall{std::string(32, 'x'), std::string(32, 'x')}}) {
    auto info = lies(wave({chunk("bext", bext(f.roh, "", "", 0))}));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->originator, f.text) << f.roh;
  }
}

TEST_F(WaveTest, OriginationDateSeparators) {
  struct Fall { std::string roh, text; };
  // Colon, slash and dot each become a hyphen on their own, even when the text is not in
  // year-month-day order.
  for (const auto& f : {Fall{"2024:05:01", "2024-05-01"}, Fall{"2024/05/01", "2024-05-01"},
                        Fall{"2024.05.01", "2024-05-01"}, Fall{"2024-05-01", "2024-05-01"},
                        Fall{"01.5/24", "01-5-24"}}) {
    auto info = lies(wave({chunk("bext", bext("", "", f.roh, 0))}));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->origination_date, f.text) << f.roh;
  }
}

TEST_F(WaveTest, TimeReferenceIsSixtyFourBits) {
  // The value spans both 32-bit halves; reading only the low four bytes would give 2.
  auto info = lies(wave({chunk("bext", bext("", "", "", 0x0000'0001'0000'0002ULL))}));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->time_reference, 0x1'0000'0002ULL);
}

TEST_F(WaveTest, DataSizes) {
  // Four little-endian fields make 28 bytes, with the data size of 1000 in the second one. A data
  // chunk declaring 0xFFFFFFFF takes its size from here and is clipped to the bytes actually
  // present. With a size of 20, the 20 wins over the 50 present. Without ds64, the 0xFFFFFFFF is
  // clipped to the 60 bytes present.
  std::string ds64 = le(0, 8) + le(1000, 8) + le(0, 8) + le(0, 4);
  struct Fall { const char* was; std::string datei; std::uint64_t erwartet; };
  std::vector<Fall> faelle = {
      {"declared size", wave({chunk("data", std::string(40, 'x'))}), 40},
      {"declares more than the file holds", wave({chunk("data", std::string(40, 'x'), 4000)}), 40},
      {"rf64 with ds64, clipped to the file", wave({chunk("ds64", ds64), chunk("data", std::string(50, 'x'), 0xFFFFFFFF)}, "RF64"), 50},
      {"rf64 with ds64 smaller than the rest",
       wave({chunk("ds64", le(0, 8) + le(20, 8) + le(0, 12)), chunk("data", std::string(50, 'x'), 0xFFFFFFFF)}, "RF64"), 20},
      {"rf64 without ds64", wave({chunk("data", std::string(60, 'x'), 0xFFFFFFFF)}, "RF64"), 60},
  };
  for (const auto& f : faelle) {
    auto info = lies(f.datei);
    ASSERT_TRUE(info) << f.was;
    EXPECT_EQ(info->data_size, f.erwartet) << f.was;
  }
}

TEST_F(WaveTest, OddChunkIsPadded) {
  // The 7-byte LIST body is followed by a pad byte. fmt is only found if that byte is skipped; its
  // block align is 2 × 16 / 8 = 4.
  auto info = lies(wave({chunk("LIST", "1234567"), chunk("fmt ", fmt(2, 44100, 16))}));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->sample_rate, 44100u);
  EXPECT_EQ(info->block_align, 4);
}

TEST_F(WaveTest, AtMostSixtyFourChunkHeaders) {
  // With 63 fillers, fmt is the 64th header and is read. With 64 fillers, it lies beyond the
  // limit, so its fields stay zero while the file is still accepted.
  auto mit = [&](int fuell) {
    std::string d = wave({});
    for (int i = 0; i < fuell; ++i) d += chunk("junk", "ab");
    return lies(d + chunk("fmt ", fmt(2, 48000)));
  };
  auto info63 = mit(63);
  ASSERT_TRUE(info63);
  EXPECT_EQ(info63->sample_rate, 48000u);
  auto info64 = mit(64);
  ASSERT_TRUE(info64);
  EXPECT_EQ(info64->sample_rate, 0u);
  EXPECT_EQ(info64->channels, 0);
}

TEST_F(WaveTest, IxmlOnly) {
  using namespace std::string_literals;
  // Neither trimmed nor cut at a NUL; an invalid byte becomes U+FFFD.
  auto info = lies(wave({chunk("iXML", " <BWFXML>\0\xff</BWFXML>"s)}));
  ASSERT_TRUE(info);
  EXPECT_FALSE(info->has_bext);
  // The 0xFF byte becomes EF BF BD, the UTF-8 form of U+FFFD.
  EXPECT_EQ(info->ixml, " <BWFXML>\0\xEF\xBF\xBD</BWFXML>"s);
}

TEST_F(WaveTest, IxmlIsCutAtItsLimit) {
  // 300000 bytes are cut to 262144, which is 256 KiB.
  auto info = lies(wave({chunk("iXML", std::string(300'000, 'i'))}));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->ixml.size(), 262'144u);
}

TEST_F(WaveTest, LaterChunkReplacesEarlier) {
  // The later fmt and the last full bext win. The 100-byte bext in between is too short to count
  // and does not stop the next one from being read.
  auto info = lies(wave({chunk("fmt ", fmt(1, 44100)), chunk("bext", bext("Erst", "", "", 1)),
                         chunk("fmt ", fmt(8, 48000)), chunk("bext", bext("Kurz", "", "", 2, 100)),
                         chunk("bext", bext("Zweit", "", "", 3))}));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->channels, 8);
  EXPECT_EQ(info->originator, "Zweit");
  EXPECT_EQ(info->time_reference, 3u);
}

TEST_F(WaveTest, CutOffBodiesFailTheFile) {
  std::string voll = wave({chunk("fmt ", fmt(2, 48000)), chunk("bext", bext("Zoom", "", "", 1))});
  // Removing the last 300 bytes cuts into the 602-byte bext body.
  EXPECT_FALSE(lies(voll.substr(0, voll.size() - 300))) << "truncated bext";
  // Twenty bytes keep the 8-byte header but only 12 of the 16 body bytes.
  EXPECT_FALSE(lies(wave({chunk("fmt ", fmt(2, 48000)).substr(0, 20)}))) << "truncated fmt";
  EXPECT_FALSE(lies(wave({chunk("iXML", "<x/>", 100)}))) << "iXML runs past the end";
  EXPECT_FALSE(lies(wave({chunk("ds64", "12345678", 28)}))) << "ds64 runs past the end";
  // Another kind of chunk that runs past the end just ends the walk.
  auto info = lies(wave({chunk("fmt ", fmt(2, 48000)), chunk("LIST", "abcd", 1000)}));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->sample_rate, 48000u);
}

}  // namespace
}  // namespace ovrel
