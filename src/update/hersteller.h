// The maker's web service as the program knows it: where the update feed and
// the feedback endpoint are, the public key that every update must be signed
// with, and the support address users are pointed to. Constants; a public
// key is no secret.
#pragma once

#include <string_view>

namespace ovrel {

inline constexpr std::string_view hersteller_update_endpunkt = "https://ovrel.halvenstrom.de/update/latest.json";

// Base64 of the minisign public key file (key id 37029FBB9353C712).
inline constexpr std::string_view hersteller_update_schluessel =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMzcwMjlGQkI5MzUzQzcxMgpSV1FTeDFPVHU1OENOMnNZYVYrbGtSMll"
    "zMkxEbWdkU0pqSWFlS3lScU5ZYm5kSENsZHdqOWxaUAo=";

inline constexpr std::string_view hersteller_feedback_endpunkt = "https://ovrel.halvenstrom.de/api/feedback.php";

inline constexpr std::string_view hersteller_support_email = "support@halvenstrom.de";

}  // namespace ovrel
