/*
 * Tests frameio_hochladen end to end against test::FakeFrameio, which records each API call as
 * "METHOD path body" plus each part stored. An upload mirrors the first level and the relative
 * path as folders under the project root, reusing folders found by exact name and creating the
 * rest. It then asks local_upload for part URLs and streams each file's parts to storage. If files
 * got ids and metadata is given, a last step resolves text field definitions across pages and sets
 * every value in one PATCH. Progress goes to an Aufzeichnung through FrameioFortschritt, whose
 * clock the test moves by hand.
 */
#include "frameio/frameio_hochladen.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "aufzeichnung.h"
#include "fake_frameio.h"
#include "frameio/frameio_metadaten.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

using nlohmann::json;

// Deterministic content cycling a to z, so stored bytes can be compared exactly.
std::string bytes(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}

struct Hochladen : ::testing::Test {
  test::FakeFrameio fake;
  test::TempOrdner ordner;
  test::Aufzeichnung ereignisse;
  Konto konto{"tok", "ref", 4'000'000'000, "Crew", "acc", "proj", "Film", "root"};
  FrameioFortschritt fortschritt;
  // Atomic because fake.bei_teil advances it on a server thread while fortschritt.jetzt reads it.
  std::atomic<long> uhr_ms{0};

  void SetUp() override {
    fortschritt.ereignisse = &ereignisse;
    fortschritt.kartenname = "Day 1 · A001";
    fortschritt.jetzt = [this] { return Monoton::time_point(std::chrono::milliseconds(uhr_ms.load())); };
    // The last report is set one second back, so the first finished part is not held back by the
    // throttle. At clock 0 the last report is at -1000 ms.
    fortschritt.letzte_meldung = fortschritt.jetzt() - std::chrono::seconds(1);
  }

  std::expected<FrameioErgebnis, std::string> laden(const std::vector<FrameioDatei>& dateien,
                                                    const FrameioMetadaten& metadaten = {},
                                                    const std::string& ober = "Prod",
                                                    const std::filesystem::path& pfad = "Alice/A001") {
    // System file access reads the real files made under TempOrdner.
    return frameio_hochladen(frameio_basis("tok", {fake.basis(), fake.token_adresse(), "c"}), konto, ober, pfad,
                             dateien, metadaten, fortschritt, system_dateisystem());
  }

  std::vector<std::string> api_anfragen() {
    // Requests are recorded under fake.m by server threads, so a copy is taken under that lock.
    std::lock_guard l(fake.m);
    return fake.anfragen;
  }
};

TEST_F(Hochladen, MirrorsTheFoldersAndStreamsEveryFileInItsParts) {
  // A file named like the first level and a folder without id are passed over; the folder after them is used.
  fake.kinder["root"] = json::array({{{"type", "file"}, {"name", "Prod"}, {"id", "x"}},
                                     {{"type", "folder"}, {"name", "Prod"}},
                                     {{"type", "folder"}, {"name", "Prod"}, {"id", "prod"}},
                                     {{"type", "folder"}, {"name", "Prod"}, {"id", "zweiter"}}});
  fake.kinder["prod"] = json::array();
  const std::string inhalt = bytes(250);
  auto a = ordner.datei("karte/Clip A.mov", inhalt);
  auto b = ordner.datei("karte/leer.wav", "");
  // Leading and trailing ASCII and ideographic spaces are trimmed to match "Prod". The sizes 999
  // and 5 are ignored, because file_size comes from the files on disk (250 and 0).
  auto ergebnis = laden({{a, 999}, {b, 5}}, {}, "  Prod\u3000 ");
  ASSERT_TRUE(ergebnis) << ergebnis.error();
  EXPECT_EQ(ergebnis->dateien, 2u);
  EXPECT_FALSE(ergebnis->metadaten_fehler);

  // Each missing level is created under the one before it. Alice becomes f1 and A001 becomes f2,
  // and the last created folder is not listed. The empty file still gets a local_upload call.
  EXPECT_EQ(api_anfragen(),
            (std::vector<std::string>{
                "GET /v4/accounts/acc/folders/root/children",
                "GET /v4/accounts/acc/folders/prod/children",
                R"(POST /v4/accounts/acc/folders/prod/folders {"data":{"name":"Alice"}})",
                "GET /v4/accounts/acc/folders/f1/children",
                R"(POST /v4/accounts/acc/folders/f1/folders {"data":{"name":"A001"}})",
                R"(POST /v4/accounts/acc/folders/f2/files/local_upload {"data":{"file_size":250,"name":"Clip A.mov"}})",
                R"(POST /v4/accounts/acc/folders/f2/files/local_upload {"data":{"file_size":0,"name":"leer.wav"}})",
            }));
  std::lock_guard l(fake.m);
  // 250 bytes arrive as parts of 100, 100 and 50 bytes, and the empty file adds none.
  ASSERT_EQ(fake.teile.size(), 3u);
  const char* laengen[] = {"100", "100", "50"};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(fake.teile[i].content_length, laengen[i]);
    EXPECT_EQ(std::to_string(fake.teile[i].bytes), laengen[i]);
    EXPECT_FALSE(fake.teile[i].authorization) << "the bearer token never goes to storage";
    // The content type comes from the upload answer's media type. FilesWithoutIdGetNoMetadata
    // shows that an answer without one gives application/octet-stream.
    EXPECT_EQ(fake.teile[i].content_type, "video/quicktime");
    EXPECT_EQ(fake.teile[i].acl, "private");
  }
  // The fake assigns the first uploaded file the id datei1.
  EXPECT_EQ(fake.inhalte["datei1"], inhalt);
}

TEST_F(Hochladen, FoundLevelsCreateNothingAndAJobWithoutFilesStillWalks) {
  fake.kinder["root"] = json::array({{{"type", "folder"}, {"name", "Prod"}, {"id", "prod"}}});
  // Name matching is case-sensitive, so "alice" is passed over for "Alice".
  fake.kinder["prod"] = json::array({{{"type", "folder"}, {"name", "alice"}, {"id", "klein"}},
                                     {{"type", "folder"}, {"name", "Alice"}, {"id", "alice"}}});
  fake.kinder["alice"] = json::array();
  // Metadata is given, but with no files there is no field or PATCH request.
  auto ergebnis = laden({}, {{"Operator", "Alice"}});
  ASSERT_TRUE(ergebnis) << ergebnis.error();
  EXPECT_EQ(ergebnis->dateien, 0u);
  EXPECT_EQ(api_anfragen(), (std::vector<std::string>{
                                "GET /v4/accounts/acc/folders/root/children",
                                "GET /v4/accounts/acc/folders/prod/children",
                                "GET /v4/accounts/acc/folders/alice/children",
                                R"(POST /v4/accounts/acc/folders/alice/folders {"data":{"name":"A001"}})",
                            }))
      << "no metadata step without files";
  EXPECT_TRUE(ereignisse.ereignisse.empty()) << "no progress without parts";
}

TEST_F(Hochladen, ProgressIsThrottledToOneEventPerHalfSecond) {
  // Each part moves the clock 200 ms, so 500 bytes make five parts ending at 200 to 1000 ms. An
  // event is sent at 200 (0.2). 400 and 600 are under 500 ms since then, 800 (0.8) is sent, and
  // 1000 is too soon again.
  fake.bei_teil = [this] { uhr_ms += 200; };
  auto ergebnis = laden({{ordner.datei("c.mov", bytes(500)), 0}});
  ASSERT_TRUE(ergebnis) << ergebnis.error();
  auto& liste = ereignisse.ereignisse;
  ASSERT_EQ(liste.size(), 2u) << "parts end at 0.2, 0.4, 0.6, 0.8 and 1.0 s";
  EXPECT_EQ(liste[0].second, (json{{"card", "Day 1 · A001"}, {"progress", 0.2}, {"state", "uploading"}}));
  EXPECT_EQ(liste[1].second["progress"], 0.8);
  // Events are kept as a pair of kind and payload, and the kind is "frameio".
  EXPECT_EQ(liste[1].first, "frameio");
}

TEST_F(Hochladen, FailuresEndTheJobWithTheirText) {
  struct Fall {
    const char* name;
    std::function<void(Hochladen&)> vorbereiten;
    std::string text;
    std::size_t teile;
  };
  // Each case gives its setup, the exact error, and how many parts storage received.
  std::vector<Fall> faelle = {
      {"folder reply without id", [](Hochladen& t) { t.fake.ordner_ohne_id = true; }, "Frame.io: folder not created", 0},
      {"no upload URLs",
       [](Hochladen& t) { t.fake.upload_antwort = [](const json&, const std::string&) { return json{{"data", {{"id", "d"}}}}; }; },
       "Frame.io: no upload URLs", 0},
      {"upload URL missing",
       [](Hochladen& t) {
         t.fake.upload_antwort = [](const json&, const std::string&) {
           // The upload URL entry has a size but no url.
           return json{{"data", {{"upload_urls", json::array({{{"size", 10}}})}}}};
         };
       },
       "Frame.io: upload URL missing", 0},
      {"storage address not https",
       [](Hochladen& t) {
         t.fake.upload_antwort = [](const json&, const std::string&) {
           return json{{"data", {{"upload_urls", json::array({{{"url", "http://storage.example/p"}}})}}}};
         };
       },
       "Frame.io: upload URL refused: the address is not https", 0},
      {"storage address with a user part that hides another host",
       [](Hochladen& t) {
         t.fake.upload_antwort = [&t](const json&, const std::string&) {
           // The URL is both plain http and has a user part, and the user-part error is the one
           // reported.
           std::string url = "http://127.0.0.1:1@127.0.0.2:" + std::to_string(t.fake.speicher.port()) + "/teil/d/0";
           return json{{"data", {{"upload_urls", json::array({{{"url", url}}})}}}};
         };
       },
       "Frame.io: upload URL refused: the address holds a user name or password", 0},
      {"storage address with a user name",
       [](Hochladen& t) {
         t.fake.upload_antwort = [](const json&, const std::string&) {
           return json{{"data", {{"upload_urls", json::array({{{"url", "https://user@storage.example/p"}}})}}}};
         };
       },
       "Frame.io: upload URL refused: the address holds a user name or password", 0},
      {"media type with a line break",
       [](Hochladen& t) {
         t.fake.upload_antwort = [&t](const json& k, const std::string& id) {
           json a = t.fake.standard_antwort(k["data"]["file_size"], id);
           // The media type is checked before any part is sent, so the count stays at 0.
           a["data"]["media_type"] = "video/mp4\r\nX-Injected: yes";
           return a;
         };
       },
       "Frame.io: the media type of c.mov holds a line break or control character", 0},
      {"storage answers with a redirection",
       [](Hochladen& t) { t.fake.teil_status = 307; },
       "Frame.io 307: the storage did not store a part of c.mov", 1},
      {"a part beyond the file's end is never sent",
       [](Hochladen& t) {
         // Two 100-byte parts for a 150-byte file: only the first is sent, and the job ends as
         // partly uploaded.
         t.fake.upload_antwort = [&t](const json&, const std::string& id) {
           return json{{"data",
                        {{"upload_urls", json::array({{{"url", t.fake.teil_url(id, 0)}, {"size", 100}},
                                                      {{"url", t.fake.teil_url(id, 1)}, {"size", 100}}})}}}};
         };
       },
       "Frame.io: c.mov only partly uploaded", 1},
      {"parts that add up to less than the file",
       [](Hochladen& t) {
         // One 100-byte part leaves 50 bytes of the 150 never covered.
         t.fake.upload_antwort = [&t](const json&, const std::string& id) {
           return json{{"data", {{"upload_urls", json::array({{{"url", t.fake.teil_url(id, 0)}, {"size", 100}}})}}}};
         };
       },
       "Frame.io: c.mov only partly uploaded", 1},
      {"storage refuses",
       [](Hochladen& t) {
         t.fake.teil_status = 403;
         // The 250-character storage error text is cut to 200 characters.
         t.fake.teil_fehlertext = std::string(250, 'x');
       },
       "Frame.io 403: " + std::string(200, 'x'), 1},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    Hochladen& t = *this;
    // The fixture is shared across the loop, so the fake is reset before each case. An empty root
    // listing means every folder is created.
    t.fake.ordner_ohne_id = false;
    t.fake.upload_antwort = nullptr;
    t.fake.teil_status = 200;
    {
      std::lock_guard l(t.fake.m);
      t.fake.teile.clear();
      t.fake.kinder.clear();
      t.fake.kinder["root"] = json::array();
    }
    f.vorbereiten(t);
    auto ergebnis = laden({{ordner.datei("c.mov", bytes(150)), 0}});
    ASSERT_FALSE(ergebnis);
    EXPECT_EQ(ergebnis.error(), f.text);
    std::lock_guard l(t.fake.m);
    EXPECT_EQ(t.fake.teile.size(), f.teile);
  }
}

TEST_F(Hochladen, NoProjectOrAMissingFileStops) {
  // An empty root folder id stops the job before any request is made.
  konto.root_folder_id = "";
  EXPECT_EQ(laden({}).error(), "Choose a Frame.io project in Settings");
  EXPECT_TRUE(api_anfragen().empty());
  konto.root_folder_id = "root";
  // A missing local file ends the job with its path and the system's error text.
  auto fehlt = laden({{ordner / "fehlt.mov", 10}});
  ASSERT_FALSE(fehlt);
  EXPECT_EQ(fehlt.error(), (ordner / "fehlt.mov").string() + ": No such file or directory");
}

// Takes one connection, reads the request head and a little of the body,
// then closes it in the middle of the part.
struct AbbrechenderSpeicher {
  int sock = -1;
  int port = 0;
  std::thread faden;

  AbbrechenderSpeicher() {
    // Binding to loopback port 0 lets the kernel pick a free port, which getsockname then reads
    // back.
    sock = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in adr{};
    adr.sin_family = AF_INET;
    adr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t laenge = sizeof adr;
    if (::bind(sock, reinterpret_cast<sockaddr*>(&adr), sizeof adr) != 0 || ::listen(sock, 1) != 0 ||
        ::getsockname(sock, reinterpret_cast<sockaddr*>(&adr), &laenge) != 0)
      std::abort();
    port = ntohs(adr.sin_port);
    faden = std::thread([this] {
      int c = ::accept(sock, nullptr, nullptr);
      if (c < 0) return;
      char puffer[4096];
      std::size_t gelesen = 0;
      // Reads about 20000 bytes, far fewer than the 8 MiB file, then closes in the middle of the
      // part.
      while (gelesen < 20000) {
        ssize_t n = ::read(c, puffer, sizeof puffer);
        if (n <= 0) break;
        gelesen += static_cast<std::size_t>(n);
      }
      ::close(c);
    });
  }
  ~AbbrechenderSpeicher() {
    ::shutdown(sock, SHUT_RDWR);
    faden.join();
    ::close(sock);
  }
};

TEST_F(Hochladen, AStorageServerThatClosesMidPartFailsTheJob) {
  AbbrechenderSpeicher speicher;
  const std::string url = "http://127.0.0.1:" + std::to_string(speicher.port) + "/teil";
  fake.upload_antwort = [&](const json&, const std::string& id) {
    return json{{"data", {{"id", id}, {"upload_urls", json::array({{{"url", url}}})}}}};
  };
  // 8 << 20 is 8,388,608 bytes sent as a single part, which the storage cuts off.
  auto ergebnis = laden({{ordner.datei("gross.mov", bytes(8 << 20)), 0}}, {{"Operator", "Alice"}});
  ASSERT_FALSE(ergebnis);
  EXPECT_TRUE(ergebnis.error().starts_with("Frame.io: ")) << ergebnis.error();
  // A failed upload skips the metadata step, and since no part finished there is no progress
  // event.
  for (const std::string& a : api_anfragen()) EXPECT_EQ(a.find("metadata"), std::string::npos) << a;
  EXPECT_TRUE(ereignisse.ereignisse.empty());
}

TEST_F(Hochladen, MetadataFindsTextFieldsAcrossPagesCreatesTheMissingAndSetsTheValues) {
  // On page 1, Camera is a number field and Operator has an empty id, so both are passed over.
  // Page 2's first Operator ("op") is used, and its empty next link ends paging.
  fake.feldseiten = {
      {{"data", json::array({{{"name", "Camera"}, {"id", "zahl"}, {"field_type", "number"}},
                             {{"name", "Operator"}, {"id", ""}, {"field_type", "text"}}})},
       {"links", {{"next", "/v4/accounts/acc/metadata/field_definitions?after=1"}}}},
      {{"data", json::array({{{"name", "Operator"}, {"id", "op"}, {"field_type", "text"}},
                             {{"name", "Operator"}, {"id", "op2"}, {"field_type", "text"}}})},
       {"links", {{"next", ""}}}},
  };
  // Camera and Card are missing, so each is created once as a text field (feld1, feld2). The
  // repeated Camera pair is still sent twice, in input order.
  auto ergebnis = laden({{ordner.datei("a.mov", "1"), 0}, {ordner.datei("b.mov", "2"), 0}},
                        {{"Operator", "Alice"}, {"Camera", "A"}, {"Camera", "A"}, {"Card", "A001"}});
  ASSERT_TRUE(ergebnis) << ergebnis.error();
  EXPECT_FALSE(ergebnis->metadaten_fehler);
  auto anfragen = api_anfragen();
  // The metadata step is the last five requests.
  std::vector<std::string> metadaten(anfragen.end() - 5, anfragen.end());
  EXPECT_EQ(metadaten,
            (std::vector<std::string>{
                "GET /v4/accounts/acc/metadata/field_definitions?page_size=100",
                "GET /v4/accounts/acc/metadata/field_definitions?after=1&page_size=100",
                R"(POST /v4/accounts/acc/metadata/field_definitions {"data":{"field_type":"text","name":"Camera"}})",
                R"(POST /v4/accounts/acc/metadata/field_definitions {"data":{"field_type":"text","name":"Card"}})",
                R"(PATCH /v4/accounts/acc/projects/proj/metadata/values {"data":{"file_ids":["datei1","datei2"],)"
                R"("values":[{"field_definition_id":"op","value":"Alice"},{"field_definition_id":"feld1","value":"A"},)"
                R"({"field_definition_id":"feld1","value":"A"},{"field_definition_id":"feld2","value":"A001"}]}})",
            }));
}

TEST_F(Hochladen, MetadataFailuresLeaveTheUploadDone) {
  // A refused PATCH still returns success with dateien 1, and the error goes into
  // metadaten_fehler.
  fake.patch_status = 500;
  auto ergebnis = laden({{ordner.datei("a.mov", "1"), 0}}, {{"Operator", "Alice"}});
  ASSERT_TRUE(ergebnis) << ergebnis.error();
  EXPECT_EQ(ergebnis->dateien, 1u);
  EXPECT_EQ(ergebnis->metadaten_fehler, "Frame.io 500: patch refused");
}

TEST_F(Hochladen, PagingStopsOnARepeatedLink) {
  // The same next link comes back again, so paging stops after two GETs and the PATCH still goes
  // out.
  json seite = {{"data", json::array()},
                {"links", {{"next", "/v4/accounts/acc/metadata/field_definitions?after=0"}}}};
  fake.feldseiten = {seite};
  auto ergebnis = laden({{ordner.datei("a.mov", "1"), 0}}, {{"Operator", "Alice"}});
  ASSERT_TRUE(ergebnis) << ergebnis.error();
  auto anfragen = api_anfragen();
  EXPECT_EQ(std::ranges::count_if(anfragen, [](auto& a) { return a.starts_with("GET /v4/accounts/acc/metadata"); }),
            2);
  EXPECT_TRUE(anfragen.back().starts_with("PATCH ")) << anfragen.back();
}

TEST_F(Hochladen, FilesWithoutIdGetNoMetadata) {
  // The upload answer has neither a file id nor a media type.
  fake.upload_antwort = [&](const json&, const std::string& id) {
    return json{{"data", {{"upload_urls", json::array({{{"url", fake.teil_url(id, 0)}}})}}}};
  };
  auto ergebnis = laden({{ordner.datei("a.mov", "123"), 0}}, {{"Operator", "Alice"}});
  ASSERT_TRUE(ergebnis) << ergebnis.error();
  for (const std::string& a : api_anfragen()) EXPECT_EQ(a.find("metadata"), std::string::npos) << a;
  std::lock_guard l(fake.m);
  ASSERT_EQ(fake.teile.size(), 1u);
  EXPECT_EQ(fake.teile[0].content_type, "application/octet-stream");
}

TEST(FrameioMetadaten, ValueAndNextPage) {
  // metadaten_wert builds one value object with JSON escaping, and gives nothing for an unknown
  // field or an empty map.
  FrameioFelder felder{{"Operator", "f1"}};
  EXPECT_EQ(metadaten_wert(felder, {"Operator", "Ä \"x\""}), R"({"field_definition_id":"f1","value":"Ä \"x\""})");
  EXPECT_FALSE(metadaten_wert(felder, {"Camera", "A"}));
  EXPECT_FALSE(metadaten_wert({}, {"Operator", "A"}));
  // The /v4 prefix is stripped (both copies in /v4/v4/a) and page_size=100 is appended. A foreign
  // host or a path with a space is refused.
  EXPECT_EQ(naechste_seite("/v4/accounts/1/metadata/field_definitions?after=x"),
            "/accounts/1/metadata/field_definitions?after=x&page_size=100");
  EXPECT_EQ(naechste_seite("/v4/v4/a?b"), "/a?b&page_size=100");
  EXPECT_FALSE(naechste_seite("https://elsewhere.example/a"));
  EXPECT_FALSE(naechste_seite("/a b"));
}

}  // namespace
}  // namespace ovrel
