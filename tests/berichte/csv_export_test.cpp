/*
 * Checks the CSV export. csv_text writes a UTF-8 byte-order mark, then a heading whose first
 * column follows the naming (Operator or Camera), then one row per entry in sorted order. csv_feld
 * quotes a field that holds a comma, quote, CR or LF, and doubles the quotes inside it. When a
 * field starts with =, +, -, @, tab or CR, csv_feld puts an apostrophe in front and quotes the
 * field.
 */
#include "berichte/csv_export.h"

#include <gtest/gtest.h>

#include "bericht_beispiel.h"

namespace ovrel {
namespace {

TEST(CsvExport, GoldenBytes) {
  // Operators compare by bytes, so "<" sorts before "B" and upper case before lower case; card 2
  // comes before card 10 because card numbers compare as numbers. Bert 10's runtime is 61.5 + 0 +
  // 3599.4 = 3660.9 s, which shows as 1:01:01. Bert 2 and anna have no clips, so their runtime
  // cell is empty.
  EXPECT_EQ(csv_text(test::beispiel_daten()),
            "\xEF\xBB\xBF"
            "Operator,Card,Device,Folder,Files,Size,Runtime,Main drive,Backup,Start,End,Status\n"
            "<script>alert(1)</script>,7,Sony FX6,\"'=HYPERLINK(\"\"http://x\"\")\",3,1.0 KB,1:01:40,/mnt/A,/mnt/B,"
            "2025-03-01 09:00:00,,\"Error: Disk full, stopped\"\n"
            "Bert,2,\"Label \"\"B\"\" <cam>\",\"/mnt/A/Dune & Co/Bert/Bert_Card 02, take \"\"2\"\"\",4,999 B,,/mnt/A,,"
            "2025-03-01 09:00:00,2025-03-01 09:40:12,Saved and verified \u2013 no backup\n"
            "Bert,10,ARRI ALEXA 35 \u00b7 SN 12345,/mnt/A/Dune & Co/Bert/Bert_Card 10,120,256.0 GB,1:01:01,/mnt/A,"
            "/mnt/B | /mnt/C,2025-03-01 09:00:00,2025-03-01 09:40:12,Saved and verified\n"
            "anna,1,Zoom F8n,\"'-anna\",8,5.5 MB,,/mnt/A,,2025-03-01 09:00:00,,Running\n");
}

TEST(CsvExport, EmptyProductionHasMarkAndHeading) {
  BerichtDaten daten;
  daten.benennung = Benennung::Camera;
  EXPECT_EQ(csv_text(daten), "\xEF\xBB\xBF" "Camera,Card,Device,Folder,Files,Size,Runtime,Main drive,Backup,Start,End,"
                             "Status\n");
}

// Quotes and separators are quoted; whatever a spreadsheet would run as a
// formula gets a leading apostrophe.
TEST(CsvExport, FieldRules) {
  const std::pair<std::string_view, std::string_view> faelle[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\rhere", "\"cr\rhere\""},
      {"=1+2", "\"'=1+2\""},
      {"+49 170", "\"'+49 170\""},
      {"-3", "\"'-3\""},
      {"@SUM(A1)", "\"'@SUM(A1)\""},
      {"\tTAB", "\"'\tTAB\""},
      {"\rCR", "\"'\rCR\""},
      {"a=b", "a=b"},
      {"=\"x\",y", "\"'=\"\"x\"\",y\""},
  };
  for (const auto& [ein, aus] : faelle) EXPECT_EQ(csv_feld(ein), aus) << ein;
}

}  // namespace
}  // namespace ovrel
