// What a card's copy and its documents are built from: the earlier verified
// runs of a production, the checksum algorithms a copy must compute (the
// chosen ones and those an existing ASC MHL of the source needs), the paths
// such a manifest lists, and the copied files that belong into the documents.
//
// Pure except `mhl_verfahren`, which reads manifests. No locks: the entries
// given are the caller's own (a copy, or the card log under its lock). Thread-safe.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "log/entry.h"
#include "mhl/mhl_lesen.h"
#include "offload/dateieintrag.h"
#include "offload/fingerabdruck.h"
#include "offload/pruefsumme.h"

namespace ovrel {

// The runs of `production` that saved their card, in log order: every copy
// verified on its medium and none found changed or missing since (the
// card's standing, log/kartenstand.h). Each with the last component of its
// folder, its card folders, the main drive's first, and the name of its
// first clip.
std::vector<FruehererEintrag> fruehere_eintraege(const std::vector<Entry>& entries, std::string_view production);

// The runs of `production` that copied their card whole but whose copies
// weren't verified on their medium (read back through a cache), as
// `fruehere_eintraege` gives them: their files have no verified copy.
std::vector<FruehererEintrag> ungepruefte_eintraege(const std::vector<Entry>& entries, std::string_view production);

// `liste` sorted into algorithm order, each algorithm once.
std::vector<Pruefsumme> verfahren_ordnen(std::vector<Pruefsumme> liste);

// The algorithms the manifests of the card folders `relative_ordner` inside
// `quelle` need: for every entry without an xxh3 hash, its first md5, sha1,
// xxh64, xxh128 or c4 hash. Unreadable manifests add nothing. Unsorted, may
// repeat; pass the union with the chosen ones through `verfahren_ordnen`.
std::vector<Pruefsumme> mhl_verfahren(const std::filesystem::path& quelle,
                                      const std::vector<std::filesystem::path>& relative_ordner, Dateisystem& ablage);

// Reads a card folder's first ASC MHL generation, like `mhl_lesen`.
using MhlLeser = std::function<std::expected<std::vector<MhlEintrag>, std::string>(const std::filesystem::path&)>;

// `mhl_verfahren` with the manifests read through `leser`.
std::vector<Pruefsumme> mhl_verfahren(const std::filesystem::path& quelle,
                                      const std::vector<std::filesystem::path>& relative_ordner,
                                      const MhlLeser& leser);

// The card folders `gefunden` (from the search for folders holding their own
// ASC MHL) relative to `quelle`; the source itself gives the empty path, a
// folder outside the source is left out.
std::vector<std::filesystem::path> kartenordner_relativ(const std::filesystem::path& quelle,
                                                        const std::vector<std::filesystem::path>& gefunden);

// The paths the entries list.
std::set<std::string> mhl_pfade(const std::vector<MhlEintrag>& eintraege);

// The records that lie outside every "ascmhl" folder, in their order.
std::vector<Dateieintrag> ohne_ascmhl(const std::vector<Dateieintrag>& records);

}  // namespace ovrel
