/*
 * Tests update_pruefen and update_installieren against a local HTTP server that serves a release
 * manifest and a package, and also tests the feedback commands. The fixture builds each manifest
 * from a version, optional notes, a base64 minisign signature and an optional size. It installs a
 * copy of /bin/true as the program and swaps the restart for a recorder that reports failure, so
 * installing returns instead of replacing the test process. Test code and server handlers share
 * the manifest and package under the mutex m. anfragen counts requests, and every install test
 * checks whether the program file stayed byte-identical.
 */
#include "app/befehle/update.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/befehl_fixture.h"
#include "app/karten_sicht.h"
#include "base/base64.h"
#include "lokaler_server.h"
#include "minisign_schluessel.h"
#include "platform/prozess.h"
#include "platform/systemversion.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;

// Exact answers of update_installieren, for the case of a card being saved and for an install
// whose restart did not happen.
constexpr const char* karte_laeuft = "A card is being saved – install the update when it's done.";
constexpr const char* spaeter = "Update installed – it starts the next time you open ovrel.";

// What the maker's signing names: the release's version.
const std::string vertraut = "ovrel 0.58.0";
// A runnable shell script that prints the new version. The 200,000 '#' characters after the echo
// line make it far larger than the 1000-byte size that one failure case declares.
const std::string neues_programm = "#!/bin/sh\necho 0.58.0\n" + std::string(200000, '#') + "\n";

// Each test gets its own server, key pair and program copy, so releases published in one test
// never leak into another.
class UpdateBefehleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The handler locks m before reading, because veroeffentlichen can rewrite the manifest from
    // the test thread while the server thread answers.
    server.server().Get("/update/latest.json", [this](const httplib::Request&, httplib::Response& res) {
      ++anfragen;
      std::lock_guard lock(m);
      res.status = manifest_status;
      res.set_content(manifest, "application/json");
    });
    // Records the Accept header for the success test. beim_herunterladen runs before the package
    // is sent, which lets a test change app state in the middle of a download.
    server.server().Get("/paket", [this](const httplib::Request& req, httplib::Response& res) {
      ++anfragen;
      std::lock_guard lock(m);
      paket_accept = req.get_header_value("Accept");
      if (beim_herunterladen) beim_herunterladen();
      res.status = paket_status;
      res.set_content(paket, "application/octet-stream");
    });
    server.starten();

    // /bin/true gives a real executable to replace. altes_programm keeps its bytes so tests can
    // prove a refused update left it untouched.
    fs::copy_file("/bin/true", programm);
    altes_programm = test::lesen(programm);
    umfeld.version = "0.57.0";
    // The updater trusts only paar's public key, so a signature made with any other key pair must
    // fail.
    umfeld.updater = {server.adresse("/update/latest.json"), paar.oeffentlich_base64()};
    umfeld.programm = programm;
    // Returning an error string stands for a restart that failed to exec. The call then answers
    // with the spaeter text, and the requested path stays recorded.
    umfeld.neu_starten = [this](const fs::path& p) {
      neustarts.push_back(p);
      return std::string("exec refused in tests");
    };
    // The default release, 0.58.0, is newer than the running 0.57.0.
    veroeffentlichen("0.58.0", R"("Faster copies")", neues_programm, paar.signieren(neues_programm, false, vertraut));
  }

  // Publishes a release whose package is `inhalt` with the signature file `signatur`.
  void veroeffentlichen(const std::string& version, const std::string& notes_json, const std::string& inhalt,
                        const std::string& signatur, std::optional<std::uint64_t> groesse = std::nullopt) {
    std::lock_guard lock(m);
    // With no size the field is left out entirely. With a size of 1000, `,"size":1000` follows the
    // signature inside the platform entry.
    const std::string groesse_json = groesse ? R"(,"size":)" + std::to_string(*groesse) : "";
    // Empty notes_json drops the notes key altogether, while the string null writes "notes":null.
    // The check must answer null for both.
    manifest = R"({"version":")" + version + R"(","pub_date":"2026-12-01T10:00:00Z",)" +
               (notes_json.empty() ? "" : R"("notes":)" + notes_json + ",") + R"("platforms":{")" +
               std::string(update_plattform()) + R"(":{"url":")" + server.adresse("/paket") +
               R"(","signature":")" + base64(signatur) + R"(")" + groesse_json + "}}}";
    paket = inhalt;
  }

  test::TempOrdner ordner;
  AppState app{ordner / "daten", system_umgebung()};
  test::LokalerServer server;
  test::MinisignSchluessel paar;
  fs::path programm = ordner / "ovrel";
  std::string altes_programm;
  UpdateUmfeld umfeld;
  std::vector<fs::path> neustarts;

  std::mutex m;
  // Atomic because the handlers increment it on server threads before they take the lock.
  std::atomic<int> anfragen = 0;
  std::string manifest, paket, paket_accept;
  int manifest_status = 200, paket_status = 200;
  // Optional hook that the package handler calls while holding m, before it sends its answer.
  std::function<void()> beim_herunterladen;
};

// The check answers the newer release's notes and version as JSON, or the JSON text null when the
// published version is not newer than 0.57.0.
TEST_F(UpdateBefehleTest, TheCheckAnswersTheNewerReleaseOrNull) {
  EXPECT_EQ(update_pruefen(umfeld).value(), R"({"notes":"Faster copies","version":"0.58.0"})");
  veroeffentlichen("0.58.0", "", neues_programm, paar.signieren(neues_programm, false, vertraut));
  EXPECT_EQ(update_pruefen(umfeld).value(), R"({"notes":null,"version":"0.58.0"})");
  veroeffentlichen("0.58.0", "null", neues_programm, paar.signieren(neues_programm, false, vertraut));
  EXPECT_EQ(update_pruefen(umfeld).value(), R"({"notes":null,"version":"0.58.0"})");
  test::karte_setzen(app, "/media/KARTE");  // a copying card does not hold off the check
  EXPECT_EQ(update_pruefen(umfeld).value(), R"({"notes":null,"version":"0.58.0"})");
  veroeffentlichen("0.57.0", R"("Same")", neues_programm, paar.signieren(neues_programm, false, vertraut));
  EXPECT_EQ(update_pruefen(umfeld).value(), "null");
}

TEST_F(UpdateBefehleTest, CheckFailuresGiveTheUpdatersText) {
  {
    std::lock_guard lock(m);
    // Locked because the server thread reads manifest.
    manifest = "<html>maintenance</html>";
  }
  EXPECT_EQ(update_pruefen(umfeld).error(), "The update information can't be read: it is no JSON object");
  // A manifest that cannot be read fails the install with the same text as the check.
  EXPECT_EQ(update_installieren(app, umfeld), "The update information can't be read: it is no JSON object");
  manifest_status = 500;
  EXPECT_EQ(update_pruefen(umfeld).error(), "Could not check for updates: the server answered 500 Internal Server Error");

  auto ohne_endpunkt = umfeld;
  ohne_endpunkt.updater.endpunkt.clear();
  EXPECT_EQ(update_pruefen(ohne_endpunkt).error(), "The updater has no endpoint");
  auto ohne_schluessel = umfeld;
  // Decodes to a key file whose key line is too short to be a minisign public key.
  ohne_schluessel.updater.public_key = base64("untrusted comment: x\nRWQ=\n");
  EXPECT_EQ(update_installieren(app, ohne_schluessel), "The updater's public key is not a minisign public key");
  auto ohne_verbindung = umfeld;
  // Nothing is expected to listen on port 1, so the test checks only the prefix; the rest of the
  // text comes from the connection layer.
  ohne_verbindung.updater.endpunkt = "http://127.0.0.1:1/update/latest.json";
  EXPECT_TRUE(update_pruefen(ohne_verbindung).error().starts_with("Could not check for updates: "));
  EXPECT_EQ(test::lesen(programm), altes_programm);
}

TEST_F(UpdateBefehleTest, ARunningCardRefusesTheInstallBeforeAnythingIsFetched) {
  test::karte_setzen(app, "/media/KARTE");
  EXPECT_EQ(update_installieren(app, umfeld), karte_laeuft);
  // The card check comes before the manifest request, so the server saw no request at all.
  EXPECT_EQ(anfragen, 0);
  EXPECT_EQ(test::lesen(programm), altes_programm);
}

TEST_F(UpdateBefehleTest, NoNewerReleaseIsUpToDate) {
  veroeffentlichen("0.57.0", "", neues_programm, paar.signieren(neues_programm, false, vertraut));
  EXPECT_EQ(update_installieren(app, umfeld), "ovrel is up to date");
  // Only the manifest was fetched, and the package was never requested.
  EXPECT_EQ(anfragen, 1);
}

TEST_F(UpdateBefehleTest, ABadPackageIsNeverInstalled) {
  test::MinisignSchluessel fremd;
  std::string veraendert = neues_programm;
  // One byte changed after signing, so the signature no longer matches the content.
  veraendert[1000] = '!';
  const std::string altes_signiertes = "#!/bin/sh\necho 0.50.0\n";
  struct Fall {
    std::string name;
    std::string inhalt;
    std::string signatur;
    int status;
    std::string fehler;
    std::optional<std::uint64_t> groesse = std::nullopt;
  };
  // Every case publishes version 0.58.0 with one defect: an HTTP failure, tampered bytes, legacy
  // form, a foreign key, a trusted comment naming another or no version, or a declared size
  // smaller than the package.
  for (const auto& fall : std::vector<Fall>{
           {"404", neues_programm, paar.signieren(neues_programm, false, vertraut), 404, "Download request failed with status: 404 Not Found"},
           {"503", neues_programm, paar.signieren(neues_programm, false, vertraut), 503,
            "Download request failed with status: 503 Service Unavailable"},
           {"tampered", veraendert, paar.signieren(neues_programm, false, vertraut), 200,
            "The update's signature does not verify – it was not installed"},
           // Its check needs the whole package in memory; the package is checked as it arrives instead.
           {"legacy", neues_programm, paar.signieren(neues_programm, true, vertraut), 200,
            "The update is signed in minisign's legacy form, which ovrel doesn't take – it was not installed"},
           {"other key", neues_programm, fremd.signieren(neues_programm, false, vertraut), 200,
            "The update is signed with another key than ovrel's – it was not installed"},
           // An old build with its own valid signature, offered as the new release.
           {"old signed build replayed", altes_signiertes, paar.signieren(altes_signiertes, false, "ovrel 0.50.0"), 200,
            "The update's signature is for ovrel 0.50.0, not 0.58.0 – it was not installed"},
           {"signature naming no version", neues_programm, paar.signieren(neues_programm), 200,
            "The update's signature names no ovrel version – it was not installed"},
           {"signature naming a version with more", neues_programm,
            paar.signieren(neues_programm, false, "ovrel 0.58.0.1"), 200,
            "The update's signature is for ovrel 0.58.0.1, not 0.58.0 – it was not installed"},
           {"larger than the manifest says", neues_programm, paar.signieren(neues_programm, false, vertraut), 200,
            "Could not download the update: the answer is larger than 1000 bytes", 1000},
       }) {
    veroeffentlichen("0.58.0", "", fall.inhalt, fall.signatur, fall.groesse);
    paket_status = fall.status;
    EXPECT_EQ(update_installieren(app, umfeld), fall.fehler) << fall.name;
    EXPECT_EQ(test::lesen(programm), altes_programm) << fall.name;
    // The folder must still hold exactly one entry afterwards, so no partial download or temporary
    // file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(ordner.pfad()), fs::directory_iterator()), 1) << fall.name;
  }
  // No case got far enough to ask for a restart.
  EXPECT_TRUE(neustarts.empty());
}

TEST_F(UpdateBefehleTest, AVerifiedPackageReplacesTheProgramWhichStartsAgain) {
  // The restart replaces the process; here it reports failure, so the call answers.
  veroeffentlichen("0.58.0", "", neues_programm, paar.signieren(neues_programm, false, vertraut + "\ttimestamp:1"),
                   neues_programm.size());
  EXPECT_EQ(update_installieren(app, umfeld), spaeter);
  EXPECT_EQ(paket_accept, "application/octet-stream");
  EXPECT_EQ(test::lesen(programm), neues_programm);
  EXPECT_EQ(neustarts, std::vector<fs::path>{programm});
  // Running the replaced file proves that the new bytes were written and that the file is still
  // executable.
  auto lauf = prozess_ausfuehren({programm.string(), {}});
  ASSERT_TRUE(lauf.has_value()) << lauf.error();
  EXPECT_EQ(lauf->ausgabe, "0.58.0\n");
}

// A card started mid-download does not stop the install, but the restart is skipped, so neustarts
// stays empty.
TEST_F(UpdateBefehleTest, ACardThatStartsDuringTheDownloadPostponesTheRestart) {
  beim_herunterladen = [this] { test::karte_setzen(app, "/media/KARTE"); };
  veroeffentlichen("0.58.0", "", neues_programm, paar.signieren(neues_programm, false, vertraut));
  EXPECT_EQ(update_installieren(app, umfeld), spaeter);
  EXPECT_EQ(test::lesen(programm), neues_programm);
  EXPECT_TRUE(neustarts.empty());
}

TEST(FeedbackBefehle, TheFooterNamesVersionAndSystem) {
  auto text = feedback_info("0.57.0");
  // Format: an em dash, a newline, the program name and version, a middle dot, then "Linux " and
  // the system version.
  EXPECT_EQ(text, "—\novrel 0.57.0 · Linux " + system_version());
  EXPECT_FALSE(system_version().empty());
}

TEST(FeedbackBefehle, SendsWithTheApplicationsVersion) {
  test::LokalerServer server;
  std::string koerper;
  // Stores the posted body so the test can compare it byte for byte.
  server.server().Post("/api/feedback.php", [&](const httplib::Request& req, httplib::Response&) { koerper = req.body; });
  server.starten();
  UpdateUmfeld umfeld;
  umfeld.version = "0.57.0";
  umfeld.feedback.endpunkt = server.adresse("/api/feedback.php");
  auto text = "\n\n" + feedback_info("0.57.0");
  ASSERT_TRUE(feedback_senden(umfeld, "idea", text, "").has_value());
  // The two leading newlines are stripped from the text, and the newline inside it is
  // JSON-escaped. The keys come out in alphabetical order.
  EXPECT_EQ(koerper, R"({"art":"idea","email":"","text":")" + std::string("—\\novrel 0.57.0 · Linux ") + system_version() +
                         R"(","version":"0.57.0"})");
  // Text that is only whitespace is refused before anything is sent.
  EXPECT_EQ(feedback_senden(umfeld, "idea", "  ", "").error(), "Please write a few words first");
}

// Through the dispatcher, with the maker's own service: only answers that need no network.
TEST(UpdateBefehleVerteilt, ArgumentsAndTheRunningCardAreCheckedFirst) {
  // Argument errors and the running card are both answered before any network use, so the real
  // service is never contacted.
  test::BefehlFixture f;
  EXPECT_EQ(f.rufen("feedback_senden", {{"art", "idea"}, {"email", ""}}),
            test::fehler("invalid args `text` for command `feedback_senden`: command feedback_senden missing "
                         "required key text"));
  test::karte_setzen(*f.app, "/media/KARTE");
  EXPECT_EQ(f.rufen("update_installieren"), test::fehler(karte_laeuft));
}

}  // namespace
}  // namespace ovrel
