/*
 * Runs single Frame.io upload jobs, and the worker that takes them from a channel, against a fake
 * Frame.io service, and checks the events, notifications and requests each one produces. The
 * fixture gives each test a fresh data folder with notifications switched on. konto writes the
 * stored account the job reads. auftrag builds a job whose card shows as the day and the last part
 * of its card path, here "Day 1 · A001".
 */
#include "app/dienste/frameio_worker.h"

#include <gtest/gtest.h>

#include <thread>

#include "fake_frameio.h"
#include "frameio/frameio_hochladen.h"
#include "frameio/konto.h"
#include "temp_ordner.h"
#include "app/test_anwendung.h"

namespace ovrel {
namespace {

using nlohmann::json;
using Paar = std::pair<std::string, std::string>;

struct FrameioWorker : ::testing::Test {
  test::TempOrdner ordner;
  test::FakeFrameio fake;
  test::TestAnwendung anwendung;
  std::shared_ptr<AppState> app = std::make_shared<AppState>(ordner / "data", system_umgebung());
  FrameioDienste dienste{fake.basis(), fake.token_adresse(), "client"};

  void SetUp() override {
    std::filesystem::create_directories(app->datenordner);
    // The expected notification lists depend on this: mitteilen sends desktop notifications only
    // when it is on.
    app->config.sperren()->notifications = true;
  }

  // Stores an account with access token "alt" and refresh token "ref". laeuft_ab is its expiry,
  // and 0 is already due. root is the upload target, and an empty one makes a job fail with
  // "Choose a Frame.io project in Settings".
  void konto(std::int64_t laeuft_ab, std::string root = "root") {
    konto_schreiben({"alt", "ref", laeuft_ab, "Crew", "acc", "proj", "Film", std::move(root)},
                    app->datenordner / "frameio.json");
  }

  FrameioAuftrag auftrag(std::vector<FrameioDatei> dateien = {}, FrameioMetadaten metadaten = {}) {
    return {"Prod", "Day 1", "Alice/A001", std::move(dateien), std::move(metadaten)};
  }
};

TEST_F(FrameioWorker, WithoutAnAccountTheJobFailsWithoutARequest) {
  frameio_auftrag_ausfuehren(*app, anwendung, auftrag(), dienste);
  EXPECT_EQ(anwendung.aufzeichnung.ereignisse,
            (std::vector<std::pair<std::string, json>>{
                {"frameio", {{"card", "Day 1 · A001"}, {"message", "Not connected to Frame.io"}, {"state", "error"}}}}));
  EXPECT_EQ(anwendung.mitteilungen,
            (std::vector<Paar>{{"Frame.io upload failed", "Day 1 · A001: Not connected to Frame.io"}}));
  EXPECT_TRUE(fake.anfragen.empty());
}

TEST_F(FrameioWorker, ADueTokenIsRenewedAndTheJobUploadsAndReportsDone) {
  // The expiry is past, so the token renewal is the first request, and the fake's "neu" replaces
  // the stored access token.
  konto(0);
  auto datei = ordner.datei("karte/C001.mov", "clip");
  // The 4 is the byte count of "clip"; once it is all sent, progress reads 1.0.
  frameio_auftrag_ausfuehren(*app, anwendung, auftrag({{datei, 4}}), dienste);
  EXPECT_EQ(anwendung.aufzeichnung.ereignisse,
            (std::vector<std::pair<std::string, json>>{
                {"frameio", {{"card", "Day 1 · A001"}, {"progress", 1.0}, {"state", "uploading"}}},
                {"frameio", {{"card", "Day 1 · A001"}, {"files", 1}, {"project", "Film"}, {"state", "done"}}}}));
  EXPECT_EQ(anwendung.mitteilungen, (std::vector<Paar>{{"Day 1 · A001 on Frame.io", "1 clip uploaded to Film"}}));
  ASSERT_FALSE(fake.anfragen.empty());
  EXPECT_EQ(fake.anfragen.front(), "POST /ims/token/v3");
  EXPECT_EQ(konto_lesen(app->datenordner / "frameio.json")->access_token, "neu");
  EXPECT_EQ(fake.inhalte["datei1"], "clip");
}

TEST_F(FrameioWorker, FailuresOfTheRefreshAndTheUploadAreTheJobsError) {
  fake.token_status = 401;
  fake.token_antwort = "denied";
  konto(0);
  frameio_auftrag_ausfuehren(*app, anwendung, auftrag(), dienste);
  // No renewal is due with this expiry, so the still failing token endpoint goes unused and the
  // empty root fails the job.
  konto(4'000'000'000, "");
  frameio_auftrag_ausfuehren(*app, anwendung, {"Prod", "Day 2", "", {}, {}}, dienste);
  ASSERT_EQ(anwendung.aufzeichnung.ereignisse.size(), 2u);
  EXPECT_EQ(anwendung.aufzeichnung.ereignisse[0].second["message"], "Adobe sign-in 401: denied");
  EXPECT_EQ(anwendung.aufzeichnung.ereignisse[1].second,
            (json{{"card", "Day 2 · "}, {"message", "Choose a Frame.io project in Settings"}, {"state", "error"}}));
  EXPECT_EQ(anwendung.mitteilungen.back(),
            (Paar{"Frame.io upload failed", "Day 2 · : Choose a Frame.io project in Settings"}));
}

TEST_F(FrameioWorker, AMetadataFailureIsANoticeBeforeDone) {
  konto(4'000'000'000);
  // Only the metadata patch is refused and the clips still upload. The failure becomes a notice
  // before done, and only the done notification is sent.
  fake.patch_status = 403;
  frameio_auftrag_ausfuehren(*app, anwendung, auftrag({{ordner.datei("a.mov", "x"), 1}}, {{"Operator", "Alice"}}),
                             dienste);
  auto& e = anwendung.aufzeichnung.ereignisse;
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[1], (std::pair<std::string, json>{
                      "notice", {{"message", "Day 1 · A001: clips are on Frame.io, but the ovrel metadata couldn't "
                                             "be set (Frame.io 403: patch refused)"}}}));
  EXPECT_EQ(e[2].second["state"], "done");
  EXPECT_EQ(anwendung.mitteilungen.size(), 1u);
}

TEST_F(FrameioWorker, JobsRunOneAfterAnotherUntilTheChannelCloses) {
  konto(4'000'000'000);
  auto kanal = std::make_shared<FrameioKanal>(frameio_kanal_groesse);
  kanal->senden(auftrag({{ordner.datei("a.mov", "x"), 1}}));
  kanal->senden({"Prod", "Day 1", "Alice/A002", {}, {}});
  kanal->schliessen();
  // Both jobs are queued and the channel closed first, so the worker runs them in order and
  // returns once the channel is empty, which lets join finish.
  std::thread worker([&] { frameio_worker(app, anwendung, kanal, dienste); });
  worker.join();
  std::vector<std::string> folge;
  for (auto& [name, daten] : anwendung.aufzeichnung.ereignisse)
    folge.push_back(daten["card"].get<std::string>() + " " + daten["state"].get<std::string>());
  // A002 has no files, so it goes straight to done with no uploading event.
  EXPECT_EQ(folge, (std::vector<std::string>{"Day 1 · A001 uploading", "Day 1 · A001 done", "Day 1 · A002 done"}));
  EXPECT_EQ(anwendung.mitteilungen.back(), (Paar{"Day 1 · A002 on Frame.io", "0 clips uploaded to Film"}));
}

}  // namespace
}  // namespace ovrel
