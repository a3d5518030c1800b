// Sending a user's idea or problem report to the maker's feedback endpoint,
// and the footer the feedback dialog puts below the user's words. No state;
// safe from any thread.
#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

namespace ovrel {

struct FeedbackZiel {
  std::string endpunkt;       // POST address of the feedback endpoint
  std::string support_email;  // named in the failure texts
  std::chrono::milliseconds zeitlimit{20000};  // the whole exchange
};

// "—\novrel {version} · {plattform} {systemversion}"; an empty system
// version reads "unknown".
std::string feedback_fusszeile(std::string_view version, std::string_view plattform, std::string_view systemversion);

// The request body: compact JSON with "art", "email", "text" and "version" in
// this order, the e-mail and the text trimmed of white space.
std::string feedback_koerper(std::string_view art, std::string_view text, std::string_view email,
                             std::string_view version);

// Posts the feedback. An empty text (after trimming) fails with "Please write
// a few words first" and sends nothing; an answer beyond the client's limits
// gives "Could not send: {what} – please email {}" (what: "the answer is
// larger than 4 MiB", "the server's header is too long") unless its status,
// a success (2xx), already says it arrived; else no complete answer gives "No
// connection – please try again later or email {}"; a status of 400 or more
// gives the answer's text member "error" when it says something, and every
// status outside 2xx else "Could not send – please email {}". Blocks for at
// most the time limit.
std::expected<void, std::string> feedback_post(const FeedbackZiel& ziel, std::string_view art, std::string_view text,
                                               std::string_view email, std::string_view version);

}  // namespace ovrel
