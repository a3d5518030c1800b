// Commands that talk to a web peer never hold up the window's thread, and
// never wait for each other: tried against slow and stalled local servers
// standing in for the maker's service and Frame.io (OVREL_TESTDIENST).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

#include "app/dienst_adressen.h"
#include "app/befehl_fixture.h"
#include "frameio/konto.h"
#include "lokaler_server.h"

namespace ovrel {
namespace {

using namespace std::chrono_literals;

// OVREL_TESTDIENST pointing at `server` for the length of a test.
class Testdienst {
 public:
  explicit Testdienst(const test::LokalerServer& server) {
    ::setenv(testdienst_variable, ("http://127.0.0.1:" + std::to_string(server.port())).c_str(), 1);
  }
  ~Testdienst() { ::unsetenv(testdienst_variable); }
};

// Dispatches `name` and gives the future of its answer; returns as soon as the dispatcher does.
std::future<Antwort> abschicken(test::BefehlFixture& f, const std::string& name, nlohmann::json argumente = {}) {
  auto versprechen = std::make_shared<std::promise<Antwort>>();
  auto antwort = versprechen->get_future();
  if (argumente.is_null()) argumente = nlohmann::json::object();
  Aufruf aufruf{name, std::move(argumente), false, [versprechen](Antwort a) { versprechen->set_value(std::move(a)); }};
  EXPECT_TRUE(befehl_verteilen(f.umfeld, std::move(aufruf)));
  return antwort;
}

TEST(AsynchroneBefehle, TheWindowAnswersWhileTheProjectListWaitsOnAStalledServer) {
  test::LokalerServer server;
  std::atomic<bool> los{false};
  server.server().Get(R"(/v4/.*)", [&](const httplib::Request&, httplib::Response& res) {
    while (!los) std::this_thread::sleep_for(10ms);
    res.set_content(R"({"data":[]})", "application/json");
  });
  server.starten();
  Testdienst dienst(server);
  test::BefehlFixture f;
  ASSERT_TRUE(konto_schreiben({"tok", "ref", 4'000'000'000, "Crew", "acc", "", "", ""}, f.ordner / "frameio.json"));

  auto projekte = abschicken(f, "frameio_projekte");
  // The server holds the request until `los`: the state answered at all
  // shows the window's thread isn't waiting for it.
  EXPECT_EQ(f.rufen("get_state").ok, true);
  EXPECT_EQ(projekte.wait_for(0s), std::future_status::timeout) << "the project list still waits on the server";

  los = true;
  ASSERT_EQ(projekte.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(projekte.get(), test::ok("[]"));
}

TEST(AsynchroneBefehle, FiveFeedbackCallsToASlowServerRunAtTheSameTime) {
  constexpr auto verzoegerung = 2s;
  test::LokalerServer server;
  std::atomic<int> gleichzeitig{0}, hoechstens{0};
  server.server().Post("/api/feedback.php", [&](const httplib::Request&, httplib::Response&) {
    int jetzt = ++gleichzeitig;
    for (int h = hoechstens; jetzt > h && !hoechstens.compare_exchange_weak(h, jetzt);) {
    }
    std::this_thread::sleep_for(verzoegerung);
    --gleichzeitig;
  });
  server.server().new_task_queue = [] { return new httplib::ThreadPool(8); };
  server.starten();
  Testdienst dienst(server);
  test::BefehlFixture f;

  std::vector<std::future<Antwort>> antworten;
  for (int i = 0; i < 5; ++i)
    antworten.push_back(abschicken(f, "feedback_senden", {{"art", "bug"}, {"text", "Call " + std::to_string(i)},
                                                          {"email", ""}}));
  for (auto& a : antworten) {
    ASSERT_EQ(a.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(a.get(), test::ok("null"));
  }
  // All five were with the server at once (on a busy machine the wall clock tells nothing).
  EXPECT_EQ(hoechstens, 5);
}

}  // namespace
}  // namespace ovrel
