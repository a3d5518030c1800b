/*
 * Tests project listing against a local HTTP server that serves the workspaces of account "acc1"
 * and one project page per workspace, using an account file that SetUp writes into a temporary
 * folder. The handler records every requested path in `pfade`. Tests change `workspaces` and
 * `zweiter_status` before calling `laden` to shape the replies. Other tests save a project choice
 * and disconnect through the same file.
 */
#include "frameio/frameio_projekte.h"

#include <gtest/gtest.h>

#include "lokaler_server.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

struct FrameioProjekte : ::testing::Test {
  test::LokalerServer server;
  test::TempOrdner ordner;
  std::filesystem::path datei = ordner / "frameio.json";
  // Default reply with two workspaces; tests replace it before calling `laden` to try other
  // shapes.
  std::string workspaces = R"({"data":[{"id":"w1","name":"WS A"},{"id":"w2","name":"WS B"}]})";
  // Status of the w2 projects reply, and of the reply for a workspace with an empty id; any value
  // other than 200 sends the body "verboten".
  int zweiter_status = 200;
  std::vector<std::string> pfade;

  void SetUp() override {
    server.server().Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      pfade.push_back(req.path);
      if (req.path == "/v4/accounts/acc1/workspaces") {
        res.set_content(workspaces, "application/json");
      } else if (req.path == "/v4/accounts/acc1/workspaces/w1/projects") {
        // p2 has a numeric name and no root folder; the first test expects it listed with an empty
        // name and an empty root folder id.
        res.set_content(R"({"data":[{"id":"p1","name":"Film","root_folder_id":"r1"},{"id":"p2","name":7}],"links":{"next":"x"}})",
                        "application/json");
      } else if (req.path == "/v4/accounts/acc1/workspaces/w2/projects" ||
                 req.path == "/v4/accounts/acc1/workspaces//projects") {
        res.status = zweiter_status;
        res.set_content(zweiter_status == 200 ? R"({"data":[{"id":"p3","name":"Film","root_folder_id":"r3"}]})"
                                              : "verboten",
                        "application/json");
      } else {
        res.status = 404;
      }
    });
    server.starten();
    // The stored expiry of 4,000,000,000 lies well after the fixed clock of 1,700,000,000 used by
    // `laden`.
    konto_schreiben({"tok", "ref", 4'000'000'000, "Crew", "acc1", "", "", ""}, datei);
  }

  std::expected<std::vector<FrameioProjekt>, std::string> laden() {
    return frameio_projekte_laden(datei, {server.adresse("/v4"), server.adresse("/token"), "c"},
                                  [] { return std::int64_t{1'700'000'000}; });
  }
};

// The result goes workspace by workspace and project by project, each tagged with its workspace's
// name.
TEST_F(FrameioProjekte, ListsEveryWorkspacesProjectsInOrder) {
  auto p = laden();
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(*p, (std::vector<FrameioProjekt>{{"p1", "Film", "WS A", "r1"}, {"p2", "", "WS A", ""},
                                             {"p3", "Film", "WS B", "r3"}}));
  // The JSON keys come out in the order id, name, workspace, root_folder_id.
  EXPECT_EQ(frameio_projekte_json({{"p1", "Film", "WS A", "r1"}}),
            R"([{"id":"p1","name":"Film","workspace":"WS A","root_folder_id":"r1"}])");
}

TEST_F(FrameioProjekte, OddRepliesAndFailures) {
  // A `data` that is an object, or a missing `data`, yields an empty list rather than an error.
  workspaces = R"({"data":{"id":"w1"}})";
  EXPECT_EQ(laden(), std::vector<FrameioProjekt>{});
  workspaces = R"({"items":[]})";
  EXPECT_EQ(laden(), std::vector<FrameioProjekt>{});
  // A workspace without an id is still queried, with an empty id in the path.
  workspaces = R"({"data":[{"name":"ohne id"}]})";
  ASSERT_TRUE(laden());
  EXPECT_EQ(pfade.back(), "/v4/accounts/acc1/workspaces//projects");
  workspaces = R"({"data":[{"id":"w1","name":"WS A"},{"id":"w2","name":"WS B"}]})";
  // One workspace failing fails the whole load, and the message carries the status and the reply
  // body.
  zweiter_status = 403;
  EXPECT_EQ(laden().error(), "Frame.io 403: verboten");
}

TEST_F(FrameioProjekte, ChoiceAndDisconnect) {
  // Saving a choice keeps the stored tokens, and an empty root folder id is stored as given.
  ASSERT_TRUE(frameio_projekt_sichern(ordner.pfad(), "p1", "Film", ""));
  Konto k = *konto_lesen(datei);
  EXPECT_EQ(k.projekt_id, "p1");
  EXPECT_EQ(k.projekt_name, "Film");
  EXPECT_EQ(k.root_folder_id, "");
  EXPECT_EQ(k.access_token, "tok");
  frameio_trennen(ordner.pfad());
  // Disconnecting a second time, with no file left, does not fail.
  frameio_trennen(ordner.pfad());
  EXPECT_FALSE(std::filesystem::exists(datei));
  // Saving a choice after disconnecting is refused and does not recreate the file.
  EXPECT_EQ(frameio_projekt_sichern(ordner.pfad(), "p1", "Film", "r").error(), "Not connected to Frame.io");
  EXPECT_FALSE(std::filesystem::exists(datei));
  EXPECT_EQ(laden().error(), "Not connected to Frame.io");
}

TEST_F(FrameioProjekte, AChoiceIntoAReadOnlyFileSaysWhyAndKeepsIt) {
  const std::string vorher = test::lesen(datei);
  // With the file read-only, the error names the path and the reason, and the content stays
  // unchanged.
  std::filesystem::permissions(datei, std::filesystem::perms::owner_read);
  EXPECT_EQ(frameio_projekt_sichern(ordner.pfad(), "p1", "Film", "r1").error(),
            "The project choice could not be saved: " + datei.string() + ": the file is read-only");
  EXPECT_EQ(test::lesen(datei), vorher);
}

}  // namespace
}  // namespace ovrel
