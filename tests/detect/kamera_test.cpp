/*
 * Tests camera recognition with real clips made by ffmpeg and tagged by ExifTool through the test
 * helpers. kamera_erkennen turns a card folder into a KameraKennung of key, label and a flag that
 * is true only for audio recorders. The cases rank the sources: a serial from clip metadata beats
 * one from a sidecar XML; then come ARRI camera IDs in clip names and RED reel names. Without any
 * of these, the key falls back to a "MUSTER:" pattern built from the top-level folder names and a
 * clip-name prefix. Each case builds its own TempOrdner.
 */
#include "detect/kamera.h"

#include <gtest/gtest.h>

#include "medien_fixture.h"
#include "temp_ordner.h"
#include "wave_bau.h"

namespace ovrel {
namespace {

using test::clip_machen;
using test::tags_setzen;

// Builds a minimal Sony-style sidecar with the model and serial as Device attributes; the values
// are pasted in unescaped, so they must hold no double quote.
std::string sidecar(const std::string& seriennummer, const std::string& modell) {
  return R"(<?xml version="1.0"?><NonRealTimeMeta><Device manufacturer="Sony" modelName=")" + modell +
         R"(" serialNo=")" + seriennummer + R"("/></NonRealTimeMeta>)";
}

// The ExifTool serial 5012345 wins over the sidecar's 999 and its model "Other": the key is "SN:"
// plus the serial, and the label is the model, a middle dot and the serial.
TEST(KameraErkennen, SerialFromClipMetadataBeatsSidecar) {
  test::TempOrdner karte;
  auto clip = karte / "PRIVATE/M4ROOT/CLIP/C0001.MP4";
  clip_machen(clip);
  tags_setzen(clip, {"-Model=ILME-FX6", "-SerialNumber=5012345"});
  karte.datei("PRIVATE/M4ROOT/CLIP/C0001M01.XML", sidecar("999", "Other"));
  EXPECT_EQ(kamera_erkennen(karte.pfad(), system_dateisystem()), (KameraKennung{"SN:5012345", "ILME-FX6 · SN 5012345", false}));
}

TEST(KameraErkennen, SidecarSerialWithExiftoolOrSidecarModel) {
  test::TempOrdner mit_modell, ohne_modell, zu_gross;
  clip_machen(mit_modell / "XDROOT/Clip/A0001.MP4");
  // A serial of all zeros counts as missing, so the sidecar's " 42 ", trimmed to 42, is used; the
  // label still takes ExifTool's model rather than the sidecar's PXW-X.
  tags_setzen(mit_modell / "XDROOT/Clip/A0001.MP4", {"-Model=PXW-Z90", "-SerialNumber=0000"});  // zero: missing
  mit_modell.datei("XDROOT/Clip/A0001M01.XML", sidecar(" 42 ", "PXW-X"));
  EXPECT_EQ(kamera_erkennen(mit_modell.pfad(), system_dateisystem()), (KameraKennung{"SN:42", "PXW-Z90 · SN 42", false}));

  clip_machen(ohne_modell / "XDROOT/Clip/A0001.MP4");
  // The sidecar is found although its name doesn't match the clip's, and with no model in the
  // clip, the sidecar's model fills the label.
  ohne_modell.datei("XDROOT/Clip/meta.xml", sidecar("43", "PXW-X"));
  EXPECT_EQ(kamera_erkennen(ohne_modell.pfad(), system_dateisystem()).label, "PXW-X · SN 43");

  // A sidecar beyond 512 KiB is never read, even when it names a serial.
  clip_machen(zu_gross / "XDROOT/Clip/A0001.MP4");
  // The padding makes the file about 600,000 bytes, above 524,288, so it is skipped and the key
  // falls back to the top folder XDROOT and the clip prefix A.
  zu_gross.datei("XDROOT/Clip/big.XML", sidecar("44", "PXW-X") + std::string(600'000 - 100, ' '));
  EXPECT_EQ(kamera_erkennen(zu_gross.pfad(), system_dateisystem()).key, "MUSTER:XDROOT|A");
}

TEST(KameraErkennen, ArriStyleNames) {
  test::TempOrdner mxf, alexa, fremd;
  // An MXF at depth 2 whose name carries the camera identifier.
  test::werkzeug("ffmpeg", {"-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=64x36:rate=25:duration=0.2",
                            "-y", "-c:v", "mpeg2video", "-f", "mxf",
                            "file:" + mxf.datei("A001R1AB/A001C003_220101_R1AB.mxf").string()});
  // With no model tag, the label says ARRI and the key carries the camera ID taken from the clip
  // name.
  EXPECT_EQ(kamera_erkennen(mxf.pfad(), system_dateisystem()), (KameraKennung{"ARRI:R1AB", "ARRI · camera ID R1AB", false}));

  // The lower-case ID r2cd in the name becomes R2CD, and the ExifTool model ALEXA Mini LF is used
  // in the label.
  clip_machen(alexa / "A002/A002C001_230505_r2cd.mov");
  tags_setzen(alexa / "A002/A002C001_230505_r2cd.mov", {"-Model=ALEXA Mini LF"});
  EXPECT_EQ(kamera_erkennen(alexa.pfad(), system_dateisystem()), (KameraKennung{"ARRI:R2CD", "ALEXA Mini LF · camera ID R2CD", false}));

  clip_machen(fremd / "A002/A002C001_230505_R2CD.mov");
  tags_setzen(fremd / "A002/A002C001_230505_R2CD.mov", {"-Model=FX6"});
  // Here the model FX6 is not put in the label, which stays the generic ARRI one.
  EXPECT_EQ(kamera_erkennen(fremd.pfad(), system_dateisystem()).label, "ARRI · camera ID R2CD");
}

TEST(KameraErkennen, RedTreeAndPatternKeys) {
  test::TempOrdner red, klein, kurz;
  red.datei("A001_0101XY.RDM/A001_C002_0101XY.RDC/A001_C002_0101XY_001.R3D", "raw");
  red.datei("A002_0102XY.RDM/A002_C001_0102XY.RDC/A002_C001_0102XY_001.R3D", "raw");
  // Both reels, A001 and A002, share the camera letter A, hence RED:A; their pattern key sums the
  // reel folders up as *.RDM with an empty prefix.
  EXPECT_EQ(kamera_erkennen(red.pfad(), system_dateisystem()), (KameraKennung{"RED:A", "RED · camera A", false}));
  EXPECT_EQ(muster_schluessel(red.pfad(), std::nullopt, system_dateisystem()), "MUSTER:*.RDM|");

  klein.datei("a001_0101xy.RDM/a001_c002_0101xy.rdc/a001_c002_0101xy_001.r3d", "raw");
  EXPECT_EQ(kamera_erkennen(klein.pfad(), system_dateisystem()).key, "RED:A");

  // The .R3D extension still names RED in the label, but the key falls back to the pattern of
  // folder REEL and prefix A.
  kurz.datei("REEL/A01_C002.R3D", "raw");  // two digits: no RED name
  EXPECT_EQ(kamera_erkennen(kurz.pfad(), system_dateisystem()), (KameraKennung{"MUSTER:REEL|A", "RED · no serial number", false}));
}

TEST(KameraErkennen, ModelsFromClipNames) {
  struct Fall { const char* clip; const char* key; const char* label; };
  for (auto [pfad, key, label] : {
           Fall{"DCIM/100GOPRO/GX010123.MP4", "MUSTER:DCIM|GX", "GoPro · no serial number"},
           Fall{"DCIM/100MEDIA/DJI_0001.MP4", "MUSTER:DCIM|DJI_", "DJI · no serial number"},
           Fall{"Footage/Studio A 001.mov", "MUSTER:FOOTAGE|STUDIO A", "Studio A · no serial number"},
       }) {
    test::TempOrdner karte;
    clip_machen(karte / pfad, {}, "25", "0.2");
    // The trash folder and System Volume Information are left out, so each key names only the
    // clip's top folder, in upper case, and its name prefix.
    karte.datei(".Trashes/x/Z.mov", "");
    std::filesystem::create_directories(karte / "System Volume Information");
    EXPECT_EQ(kamera_erkennen(karte.pfad(), system_dateisystem()), (KameraKennung{key, label, false})) << pfad;
  }
}

TEST(KameraErkennen, NothingKnown) {
  test::TempOrdner karte;
  karte.datei("Notes/readme.txt", "x");
  karte.datei("misc/b.txt", "x");
  // With no clips, the key lists the top folders upper-cased, sorted and joined by commas, and
  // leaves the prefix empty.
  EXPECT_EQ(kamera_erkennen(karte.pfad(), system_dateisystem()),
            (KameraKennung{"MUSTER:MISC,NOTES|", "Unknown device · no serial number", false}));
}

TEST(KameraErkennen, Recorders) {
  test::TempOrdner mit, ohne;
  test::bwf_machen(mit / "ZOOM0001/ZOOM0001_Tr1.WAV", "ZOOM F8n", "USZOO000012345678123456789012345", "0");
  // The true flag marks a recorder; the model ZOOM F8n and the serial 12345678 come from the BWF
  // header written by bwf_machen.
  EXPECT_EQ(kamera_erkennen(mit.pfad(), system_dateisystem()), (KameraKennung{"SN:12345678", "ZOOM F8n · SN 12345678", true}));

  test::bwf_machen(ohne / "SOUND/T01.wav", "", "USZOO000000000000123456789012345", "0");
  // With no model and no serial in the reference, the pattern key adds "AUDIO RECORDER" after the
  // folder SOUND and the prefix T.
  EXPECT_EQ(kamera_erkennen(ohne.pfad(), system_dateisystem()),
            (KameraKennung{"MUSTER:SOUND|T|AUDIO RECORDER", "Audio recorder · no serial number", true}));
}

TEST(KameraErkennen, RecorderSerialFromIxmlWhenTheReferenceHasNone) {
  test::TempOrdner karte;
  // The blank SERIAL element is passed over, so DEVICE_SERIAL gives the serial, and
  // AUDIO_RECORDER_MODEL gives the model.
  std::string ixml = "<BWFXML><SERIAL> </SERIAL><DEVICE_SERIAL>SD-77</DEVICE_SERIAL>"
                     "<AUDIO_RECORDER_MODEL>MixPre-6 II</AUDIO_RECORDER_MODEL></BWFXML>";
  karte.datei("260101/S01T01.WAV",
              test::wave({test::chunk("fmt ", test::fmt(2, 48000)),
                          test::chunk("bext", test::bext("", "USSDX000000000000123456789012345", "2026-01-01", 0)),
                          test::chunk("iXML", ixml), test::chunk("data", std::string(12, '\0'))}));
  EXPECT_EQ(kamera_erkennen(karte.pfad(), system_dateisystem()), (KameraKennung{"SN:SD-77", "MixPre-6 II · SN SD-77", true}));
}

}  // namespace
}  // namespace ovrel
