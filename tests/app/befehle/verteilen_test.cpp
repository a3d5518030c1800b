/*
 * Tests befehl_verteilen, which looks up a command name in a Befehlstabelle, reads the handler's
 * arguments in table order and answers exactly once through a callback with an Antwort holding an
 * ok flag and JSON text. The tests cover exact name matching, exact argument error texts,
 * shortening of outside input in errors, asynchronous handlers running on another thread,
 * exceptions turned into one error answer, invalid UTF-8 paths, and commands wired into the
 * default table. Most calls go through test::BefehlFixture::rufen, optionally with a table built
 * by the test.
 */
#include "app/befehle/verteilen.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "app/befehl_fixture.h"
#include "app/karten_sicht.h"

namespace ovrel {
namespace {

using test::fehler;
using test::ok;
using nlohmann::json;

TEST(BefehlVerteilen, AnUnknownNameIsNotHandled) {
  test::BefehlFixture f;
  // Names match exactly: a different case, a trailing space or an empty name each count as
  // unknown.
  for (std::string name : {"GET_STATE", "Get_state", "get_state ", "nothing", ""}) {
    bool beantwortet = false;
    // An unknown name makes befehl_verteilen return false without ever calling the callback; the
    // error text comes separately from unbekannt.
    EXPECT_FALSE(befehl_verteilen(f.umfeld, {name, json::object(), false, [&](Antwort) { beantwortet = true; }}));
    EXPECT_FALSE(beantwortet);
    EXPECT_EQ(unbekannt(name), fehler("Command " + name + " not found"));
  }
  // A command of the table that no handler is wired in for is not one either.
  Befehlstabelle ohne_handler;
  bool beantwortet = false;
  EXPECT_FALSE(befehl_verteilen(ohne_handler, f.umfeld,
                                {"check_drive", {{"path", "/"}}, false, [&](Antwort) { beantwortet = true; }}));
  EXPECT_FALSE(beantwortet);
}

TEST(BefehlVerteilen, ArgumentsAreReadInTableOrderWithTheExactTexts) {
  struct Fall {
    std::string befehl;
    json argumente;
    bool roh;
    Antwort erwartet;
  };
  // Only the first failing argument is reported. With vorlage present and benennung of the wrong
  // type, the missing projekt is named, so projekt is read before benennung. roh marks a bytes
  // payload. Unknown keys are ignored, and null is accepted for update_camera's name.
  const std::vector<Fall> faelle = {
      {"cancel_assign", json::object(), false,
       fehler("invalid args `volume` for command `cancel_assign`: command cancel_assign missing required key volume")},
      {"cancel_assign", json::object(), true,
       fehler("invalid args `volume` for command `cancel_assign`: command cancel_assign expected a value for key "
              "volume but the IPC call used a bytes payload")},
      {"cancel_assign", {{"volume", 5}}, false,
       fehler("invalid args `volume` for command `cancel_assign`: invalid type: integer `5`, expected a string")},
      {"cancel_assign", {{"volume", nullptr}}, false,
       fehler("invalid args `volume` for command `cancel_assign`: invalid type: null, expected a string")},
      {"ordner_vorschau", {{"benennung", "camera"}}, false,
       fehler("invalid args `vorlage` for command `ordner_vorschau`: command ordner_vorschau missing required key "
              "vorlage")},
      {"ordner_vorschau", {{"vorlage", "{name}"}, {"benennung", 1}}, false,
       fehler("invalid args `projekt` for command `ordner_vorschau`: command ordner_vorschau missing required key "
              "projekt")},
      {"set_config", {{"cfg", {{"production", "X"}}}}, false,
       fehler("invalid args `cfg` for command `set_config`: missing field `dest_a`")},
      {"set_config", {{"cfg", {{"dest_a", "/x"}}}}, false,
       fehler("invalid args `cfg` for command `set_config`: missing field `production`")},
      {"projekt_anlegen", {{"projekt", {{"dest_a", "/x"}}}}, false,
       fehler("invalid args `projekt` for command `projekt_anlegen`: missing field `name`")},
      {"update_camera", {{"key", "SN:1"}, {"name", 3}}, false,
       fehler("invalid args `name` for command `update_camera`: invalid type: integer `3`, expected a string")},
      {"update_camera", {{"key", "SN:1"}}, false, ok("null")},
      {"update_camera", {{"name", nullptr}, {"key", "SN:1"}, {"extra", json::array({1})}}, false,
       ok("null")},
      {"cancel_assign", {{"unused", true}, {"volume", "/media/x"}}, false, ok("null")},
      {"list_cameras", json::object(), true, ok("[]")},  // no arguments: the bytes body is ignored
      {"projekte", json::array(), false, ok("[]")},
  };
  for (const Fall& fall : faelle) {
    // A fresh fixture per case with one running card, so the check after the call can show that a
    // failed call left the card list unchanged.
    test::BefehlFixture f;
    test::karte_setzen(*f.app, "/media/y");
    EXPECT_EQ(f.rufen(fall.befehl, fall.argumente, fall.roh), fall.erwartet) << fall.befehl << " " << fall.argumente.dump();
    EXPECT_EQ(test::laufend(*f.app).size(), 1u) << "an argument error changes nothing";
  }
}

// Outside input comes back on one line and shortened: a line feed in a name,
// a ten-megabyte name or argument.
TEST(BefehlVerteilen, ErrorsShowOutsideInputOnOneShortLine) {
  // The line feed becomes the text \x0A; the backslash appears doubled because the answer is JSON.
  EXPECT_EQ(unbekannt("get\nstate"), (Antwort{false, "\"Command get\\\\x0Astate not found\""}));
  const std::string riesig(10'000'000, 'x');
  Antwort a = unbekannt(riesig);
  // Ten million x's are cut to the first 200 plus an ellipsis.
  EXPECT_EQ(a.json, "\"Command " + std::string(200, 'x') + "\u2026 not found\"");

  test::BefehlFixture f;
  // The oversized sha256 field must not make the error text huge; the answer stays below 400 bytes
  // and contains no escaped line break.
  Antwort b = f.rufen("set_config", {{"cfg", {{"production", "X"}, {"dest_a", "/x"}, {"sha256", riesig}}}});
  EXPECT_FALSE(b.ok);
  EXPECT_LT(b.json.size(), 400u) << b.json.substr(0, 400);
  EXPECT_TRUE(b.json.starts_with("\"invalid args `cfg` for command `set_config`: invalid type: string \\\"xxx"))
      << b.json.substr(0, 400);
  EXPECT_EQ(b.json.find("\\n"), std::string::npos);
  // A handler's own long text is cut too, on a character boundary.
  std::string umlaute;
  for (int i = 0; i < 1000; ++i) umlaute += "\u00e4";
  // 1000 ä take 2000 bytes in UTF-8. The cut keeps the first 1000 bytes, which are 500 whole
  // characters, and then adds the ellipsis.
  EXPECT_EQ(fehler_text(umlaute).json, "\"" + umlaute.substr(0, 1000) + "\u2026\"");
}

TEST(BefehlVerteilen, AsynchronousCommandsAnswerLaterWhileSynchronousOnesGoOn) {
  test::BefehlFixture f;
  Befehlstabelle t;
  // Holds the asynchronous handler until the synchronous calls below have been answered.
  std::latch los(1);
  t.eintragen_asynchron("update_pruefen", [&](const Befehlsumfeld&, const Argumente&) -> BefehlsErgebnis {
    los.wait();
    return R"({"version":"0.58.0","notes":null})";
  });
  t.eintragen_asynchron("feedback_senden", [](const Befehlsumfeld&, const Argumente& a) -> BefehlsErgebnis {
    auto art = a.text("art");
    if (!art) return std::unexpected(art.error());
    return json_null;
  });
  t.eintragen("get_state", [](const Befehlsumfeld&, const Argumente&) -> BefehlsErgebnis { return "1"; });

  std::promise<Antwort> spaeter;
  auto spaete_antwort = spaeter.get_future();
  std::thread::id aufrufer = std::this_thread::get_id(), ausfuehrer;
  // befehl_verteilen returns true at once, while the answer arrives later through the callback on
  // another thread.
  ASSERT_TRUE(befehl_verteilen(t, f.umfeld, {"update_pruefen", json::object(), false, [&](Antwort a) {
                                               ausfuehrer = std::this_thread::get_id();
                                               spaeter.set_value(std::move(a));
                                             }}));
  EXPECT_EQ(f.rufen("get_state", json::object(), false, &t), ok("1"));
  EXPECT_EQ(f.rufen("get_state", json::object(), false, &t), ok("1"));
  // An argument error of an asynchronous command still comes back as this error answer.
  EXPECT_EQ(f.rufen("feedback_senden", json::object(), false, &t),
            fehler("invalid args `art` for command `feedback_senden`: command feedback_senden missing required key art"));
  // Still unanswered while los is closed, so the synchronous calls did not wait for it.
  EXPECT_EQ(spaete_antwort.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  los.count_down();
  EXPECT_EQ(spaete_antwort.get(), ok(R"({"version":"0.58.0","notes":null})"));
  // The handler ran on a thread other than the caller's.
  EXPECT_NE(ausfuehrer, aufrufer);
}

TEST(BefehlVerteilen, AHandlerThatThrowsStillAnswersOnce) {
  test::BefehlFixture f;
  Befehlstabelle t;
  t.eintragen("get_state", [](const Befehlsumfeld&, const Argumente&) -> BefehlsErgebnis {
    throw std::runtime_error("boom");
  });
  // The exception becomes one error answer of the form "<name> failed: <what()>".
  EXPECT_EQ(f.rufen("get_state", json::object(), false, &t), fehler("get_state failed: boom"));
}

TEST(BefehlVerteilen, APathThatIsNotUnicodeGivesAJsonError) {
  test::BefehlFixture f;
  // A trailing 0xff byte makes dest_a invalid UTF-8, so the state cannot be written as JSON.
  f.app->config.sperren()->dest_a = std::string("/media/bad\xff");
  EXPECT_EQ(f.rufen("get_state"), fehler("JSON error: path contains invalid UTF-8 characters"));
}

TEST(BefehlVerteilen, BeendenAsksTheShellToEndWithCodeZero) {
  test::BefehlFixture f;
  EXPECT_EQ(f.rufen("beenden"), ok("null"));
  // beenden answers null and asks the shell to end with code 0.
  EXPECT_EQ(f.anwendung.beendet, 0);
}

}  // namespace
}  // namespace ovrel

namespace ovrel {
namespace {

TEST(BefehlVerteilen, TheAreasCommandsAreWiredIn) {
  test::BefehlFixture f;
  // On Linux pdf_bericht is refused and creates no file.
  EXPECT_EQ(f.rufen("pdf_bericht", {{"target", (f.ordner / "x.pdf").string()}}),
            test::fehler("PDF export is not available on Linux \u2013 use the browser report"));
  EXPECT_FALSE(std::filesystem::exists(f.ordner / "x.pdf"));
  EXPECT_EQ(f.rufen("export", {{"kind", "pdf"}, {"target", (f.ordner / "x.pdf").string()}}),
            test::fehler("Unknown format"));
  // A missing path is reported as not reachable, with the full path included in the text.
  EXPECT_EQ(f.rufen("check_drive", {{"path", (f.ordner / "missing").string()}}),
            test::fehler((f.ordner / "missing").string() + " is not reachable"));
  Antwort info = f.rufen("feedback_info");
  ASSERT_TRUE(info.ok);
  // feedback_info returns the footer as a JSON string, so the newline appears escaped.
  EXPECT_TRUE(info.json.starts_with("\"\u2014\\novrel 0.57.0 \u00b7 ")) << info.json;
  EXPECT_EQ(f.rufen("feedback_senden", {{"art", "idea"}, {"text", "  "}, {"email", ""}}),
            test::fehler("Please write a few words first"));
}

}  // namespace
}  // namespace ovrel
