/*
 * Builds xmeml fragments by string formatting: the clipitems of one synced pair, file elements and
 * track wrappers. datei_element remembers in the caller's vector which ids already went out in
 * full. The caller therefore passes one vector for a whole document and asks for the elements in
 * output order.
 */
#include "schnitt/xml_bausteine.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/xml_zeichen.h"
#include "schnitt/bildrate.h"

namespace ovrel {
namespace {

std::string referenz(const std::string& id) { return fmt::format("<file id=\"{}\"/>", id); }

std::string quellspur(std::uint64_t index) {
  return fmt::format("<sourcetrack><mediatype>audio</mediatype><trackindex>{}</trackindex></sourcetrack>", index);
}

// One clipitem up to and including its </out>.
std::string clipitem_kopf(const std::string& id, const std::string& name, std::uint64_t dauer,
                          const std::string& rate, std::uint64_t start, std::uint64_t laenge, std::uint64_t in) {
  // end and out are start and in plus the length: start 100, length 50, in 0 give end 150 and out
  // 50.
  return fmt::format(
      "<clipitem id=\"{}\"><name>{}</name><duration>{}</duration>{}<start>{}</start><end>{}</end><in>{}</in>"
      "<out>{}</out>",
      id, name, dauer, rate, start, start + laenge, in, in + laenge);
}

}  // namespace

std::string datei_element(std::vector<std::string>& geschrieben, const std::string& id, std::string voll) {
  // Linear search through the ids written so far; each id is returned in full at most once per
  // vector.
  if (std::find(geschrieben.begin(), geschrieben.end(), id) != geschrieben.end()) return referenz(id);
  geschrieben.push_back(id);
  return voll;
}

PaarClipitems clipitems_paar(const SyncPaar& paar, std::uint64_t start, const std::string& video_datei,
                             const std::string& ton_datei, char praefix) {
  std::string rate = rate_element(paar.video_rate);
  std::string video_name = xml_anzeigetext(paar.video_name);
  std::string ton_name = xml_anzeigetext(paar.ton_name);
  std::uint64_t dv = paar.video_dauer;
  PaarClipitems aus;
  aus.video = clipitem_kopf(fmt::format("{}v-{}", praefix, paar.nummer), video_name, dv, rate, start, dv, 0) +
              video_datei + "</clipitem>\n";
  // Two camera audio items, source tracks 1 and 2, span the video's whole duration at the pair's
  // start. They carry only a reference to the video's file id, never its full element.
  for (int k = 1; k <= 2; ++k)
    aus.audio.push_back(clipitem_kopf(fmt::format("{}ka{}-{}", praefix, k, paar.nummer), video_name, dv, rate, start,
                                      dv, 0) +
                        referenz(paar.video_datei_id) + quellspur(k) + "</clipitem>\n");
  // One sound item per channel, placed ton_versatz after the pair's start. Only the first carries
  // ton_datei; the others refer to ton_datei_id. With ton_kanaele 0 no sound item is added.
  for (std::uint32_t c = 1; c <= paar.ton_kanaele; ++c)
    aus.audio.push_back(clipitem_kopf(fmt::format("{}t{}-{}", praefix, c, paar.nummer), ton_name, paar.ton_dauer, rate,
                                      start + paar.ton_versatz, paar.ton_laenge, paar.ton_in) +
                        (c == 1 ? ton_datei : referenz(paar.ton_datei_id)) + quellspur(c) + "</clipitem>\n");
  return aus;
}

std::string spur_verbinden(const std::vector<std::string>& spuren) {
  std::string aus;
  for (const auto& s : spuren) aus += "<track>" + s + "</track>";
  return aus;
}

}  // namespace ovrel
