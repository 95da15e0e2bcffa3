/*
 * Puts the outcome of a page load into two forms: JSON for the callers waiting on it, and a
 * sentence for the log and the status. Both start from the same LoadFailure, but kind_name() gives
 * fixed words for programs while failure_text() writes for people.
 */
#include "display/load_outcome.hpp"

#include "display/process_recovery.hpp"

namespace vd::shell {

namespace {

const char* kind_name(LoadFailure::Kind kind) {
  switch (kind) {
    case LoadFailure::Kind::Refused:
      return "refused";
    case LoadFailure::Kind::Dns:
      return "dns";
    case LoadFailure::Kind::Tls:
      return "tls";
    case LoadFailure::Kind::Http:
      return "http";
    case LoadFailure::Kind::Timeout:
      return "timeout";
    case LoadFailure::Kind::Network:
      return "network";
    case LoadFailure::Kind::Cancelled:
      // The same word the page rotation gives for a load it drops itself, so both read alike to
      // the page.
      return "superseded";
    case LoadFailure::Kind::Failed:
      break;
  }
  return "failed";
}

}  // namespace

Json shown_outcome() { return {{"shown", true}}; }

Json not_shown(const std::string& kind, int status, const std::string& text) {
  return {{"shown", false}, {"reason", {{"kind", kind}, {"status", status}, {"text", text}}}};
}

Json not_shown(const LoadFailure& failure) { return not_shown(kind_name(failure.kind), failure.status, failure.text); }

void answer_all(std::vector<Answer>& answers, const Json& outcome) {
  for (auto& answer : answers) {
    // An empty std::function would throw when called, so it is passed over.
    if (answer) answer(outcome);
  }
  answers.clear();
}

std::string failure_text(const LoadFailure& failure) {
  switch (failure.kind) {
    case LoadFailure::Kind::Http:
      return "answered with HTTP status " + std::to_string(failure.status) + "; the last page stays";
    case LoadFailure::Kind::Timeout:
      return "did not answer within " + seconds_text(kLoadTimeout) + " s";
    default:
      return "could not be loaded: " + failure.text;
  }
}

}  // namespace vd::shell
