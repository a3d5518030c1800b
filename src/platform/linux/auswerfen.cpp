/*
 * Ejects the drive mounted at a path and tells whether a path is a mount point. Both look the path
 * up in the mount table after normal() has resolved and trimmed it. Ejecting asks UDisks2 over the
 * system bus to unmount the file system and then to eject or power off its drive. umount2 is
 * called directly only when ueber_udisks returns none: the source is not under /dev/, there is no
 * bus, or UDisks2 doesn't answer. udisks_text turns GError texts into messages.
 */
#include "platform/auswerfen.h"

#include <gio/gio.h>
#include <sys/mount.h>

#include <fmt/format.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/linux/mountinfo.h"
#include "platform/linux/systembus.h"
#include "platform/linux/systemfehler.h"

namespace ovrel {
namespace {

// The device mounted at `pfad` (the last one mounted there), or none.
std::optional<std::string> quelle_von(const std::filesystem::path& pfad) {
  std::optional<std::string> quelle;
  // Each match overwrites the one before, so the final mount-table entry for `pfad` wins.
  for (auto& m : linux_volumes::mounts_lesen())
    if (m.ziel == pfad) quelle = m.quelle;
  return quelle;
}

std::filesystem::path normal(const std::filesystem::path& p) {
  std::error_code ec;
  auto kanonisch = std::filesystem::weakly_canonical(p, ec);
  // When `p` can't be resolved, it is used as given.
  auto text = (ec ? p : kanonisch).string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// UDisks2 names block objects after the kernel name, escaping anything but
// letters, digits and '_' as "_xx".
std::string udisks_name(const std::string& kernelname) {
  std::string name;
  for (unsigned char c : kernelname) {
    // Example: "sdb1" stays as it is, while "dm-0" becomes "dm_2d0".
    if (std::isalnum(c) || c == '_') name += static_cast<char>(c);
    else name += fmt::format("_{:02x}", c);
  }
  return name;
}

// Calls a UDisks2 method; gives the reply or the error (to be freed by the caller).
GVariant* udisks_rufen(GDBusConnection* bus, const std::string& objekt, const char* schnittstelle,
                       const char* methode, GVariant* argumente, const GVariantType* antworttyp, GError** fehler) {
  return g_dbus_connection_call_sync(bus, "org.freedesktop.UDisks2", objekt.c_str(), schnittstelle, methode,
                                     argumente, antworttyp, G_DBUS_CALL_FLAGS_NONE, 60000, nullptr, fehler);
}

GVariant* eigenschaft(GDBusConnection* bus, const std::string& objekt, const char* schnittstelle,
                      const char* name) {
  GError* fehler = nullptr;
  GVariant* antwort = udisks_rufen(bus, objekt, "org.freedesktop.DBus.Properties", "Get",
                                   g_variant_new("(ss)", schnittstelle, name), G_VARIANT_TYPE("(v)"), &fehler);
  g_clear_error(&fehler);
  if (!antwort) return nullptr;
  GVariant* wert = nullptr;
  // Properties.Get wraps the value in a variant; the inner value goes to the caller, who must
  // unref it.
  g_variant_get(antwort, "(v)", &wert);
  g_variant_unref(antwort);
  return wert;
}

bool eigenschaft_wahr(GDBusConnection* bus, const std::string& objekt, const char* name) {
  GVariant* wert = eigenschaft(bus, objekt, "org.freedesktop.UDisks2.Drive", name);
  bool wahr = wert && g_variant_is_of_type(wert, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(wert);
  if (wert) g_variant_unref(wert);
  return wahr;
}

// True when the error means that nobody answered for UDisks2 (not that UDisks2 refused).
bool udisks_fehlt(const GError* fehler) {
  if (fehler->domain != G_DBUS_ERROR) return false;
  return fehler->code == G_DBUS_ERROR_SERVICE_UNKNOWN || fehler->code == G_DBUS_ERROR_NAME_HAS_NO_OWNER ||
         fehler->code == G_DBUS_ERROR_UNKNOWN_OBJECT || fehler->code == G_DBUS_ERROR_UNKNOWN_METHOD ||
         fehler->code == G_DBUS_ERROR_UNKNOWN_INTERFACE;
}

std::string udisks_text(GError* fehler) {
  // The remote error name is read before stripping, because stripping removes it from the message.
  gchar* name = g_dbus_error_get_remote_error(fehler);
  bool belegt = name && std::strcmp(name, "org.freedesktop.UDisks2.Error.DeviceBusy") == 0;
  g_free(name);
  g_dbus_error_strip_remote_error(fehler);
  return belegt ? fmt::format("Drive is in use ({})", fehler->message) : std::string(fehler->message);
}

// The UDisks2 result, or none when UDisks2 isn't there to ask.
std::optional<std::expected<void, std::string>> ueber_udisks(const std::filesystem::path& punkt) {
  auto quelle = quelle_von(punkt);
  // Only devices under /dev/ have a UDisks2 block object; tmpfs, network mounts and paths with no
  // mount go straight to umount2.
  if (!quelle || quelle->rfind("/dev/", 0) != 0) return std::nullopt;
  Systembus bus;
  if (!bus.verbindung()) return std::nullopt;
  GError* fehler = nullptr;
  std::error_code ec;
  // A device path that is a symlink resolves to the kernel node whose name the block object
  // carries; if resolving fails, the name as given is used.
  auto geraet = std::filesystem::canonical(*quelle, ec);
  std::string block = "/org/freedesktop/UDisks2/block_devices/" +
                      udisks_name((ec ? std::filesystem::path(*quelle) : geraet).filename().string());

  GVariantBuilder optionen;
  g_variant_builder_init(&optionen, G_VARIANT_TYPE("a{sv}"));
  GVariant* antwort = udisks_rufen(bus.verbindung(), block, "org.freedesktop.UDisks2.Filesystem", "Unmount",
                                   g_variant_new("(a{sv})", &optionen), nullptr, &fehler);
  if (!antwort) {
    // Only errors that mean nobody answered, as udisks_fehlt judges them, fall back to umount2; a
    // refusal by UDisks2, such as a busy drive, is returned.
    if (udisks_fehlt(fehler)) {
      g_clear_error(&fehler);
      return std::nullopt;
    }
    std::string text = udisks_text(fehler);
    g_clear_error(&fehler);
    return std::unexpected(text);
  }
  g_variant_unref(antwort);

  GVariant* laufwerk = eigenschaft(bus.verbindung(), block, "org.freedesktop.UDisks2.Block", "Drive");
  std::string objekt = laufwerk && g_variant_is_of_type(laufwerk, G_VARIANT_TYPE_OBJECT_PATH)
                           ? g_variant_get_string(laufwerk, nullptr) : "/";
  if (laufwerk) g_variant_unref(laufwerk);
  // There is no drive behind the block device, so the unmount alone is the result.
  if (objekt == "/") return std::expected<void, std::string>{};

  // Eject is preferred, and PowerOff is used only when the drive can't be ejected; a drive that
  // allows neither is simply left unmounted.
  const char* methode = eigenschaft_wahr(bus.verbindung(), objekt, "Ejectable")     ? "Eject"
                        : eigenschaft_wahr(bus.verbindung(), objekt, "CanPowerOff") ? "PowerOff"
                                                                                  : nullptr;
  if (!methode) return std::expected<void, std::string>{};
  // Passing the builder to g_variant_new ended it, so it must be initialised again before reuse.
  g_variant_builder_init(&optionen, G_VARIANT_TYPE("a{sv}"));
  antwort = udisks_rufen(bus.verbindung(), objekt, "org.freedesktop.UDisks2.Drive", methode,
                         g_variant_new("(a{sv})", &optionen), nullptr, &fehler);
  // The file system is already unmounted at this point, yet a failed eject or power-off is still
  // reported as the error.
  if (!antwort) {
    std::string text = udisks_text(fehler);
    g_clear_error(&fehler);
    return std::unexpected(text);
  }
  g_variant_unref(antwort);
  return std::expected<void, std::string>{};
}

}  // namespace

std::expected<void, std::string> datentraeger_auswerfen(const std::filesystem::path& einhaengepunkt) {
  auto punkt = normal(einhaengepunkt);
  if (auto ergebnis = ueber_udisks(punkt)) return *ergebnis;
  // A plain unmount with no flags, used only when UDisks2 couldn't be asked.
  if (::umount2(punkt.c_str(), 0) == 0) return {};
  int code = errno;
  // EBUSY gets the same "Drive is in use" wording as UDisks2's busy error.
  if (code == EBUSY) return std::unexpected(fmt::format("Drive is in use ({})", systemfehler(code)));
  return std::unexpected(systemfehler(code));
}

bool ist_eingehaengt(const std::filesystem::path& pfad) { return quelle_von(normal(pfad)).has_value(); }

}  // namespace ovrel
