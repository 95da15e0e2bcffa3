/*
 * Builds an App without a window and lets tests call commands on it synchronously. The constructor
 * attaches the quiet backend before running setup; `call` then dispatches a request and drains the
 * queues itself until the answer is there.
 */
#include "support/app_fixture.hpp"

#include <gtest/gtest.h>

#include "bridge/builtin_services.hpp"

namespace vd::test {

config::Context test_context() {
  // Static because the context keeps only a pointer to it, which must stay valid after this
  // function returns.
  static const content::AssetSet kNoAssets({}, {});
  auto context = config::generate_context();
  context.assets = &kNoAssets;
  return context;
}

AppFixture::AppFixture(std::vector<std::unique_ptr<shell::Service>> services, shell::CommandHandler handler)
    : app(std::make_unique<shell::App>(test_context(), shell::with_builtin_services(std::move(services)),
                                       std::move(handler))) {
  app->attach(backend);
  auto status = app->setup();
  EXPECT_TRUE(status.ok());
}

shell::Outcome AppFixture::call(const std::string& name, shell::Payload payload, config::Origin origin,
                                const std::string& window) {
  std::optional<shell::Outcome> answer;
  shell::Reply reply([&answer](shell::Outcome outcome) { answer = std::move(outcome); });
  app->bridge().dispatch(name, std::move(payload), {window, window, std::move(origin)}, reply);
  // Tasks go first, so that whatever they post to the main queue still runs within this call. The
  // reply writes to a local variable, so it has to arrive before the return.
  app->tasks().drain();
  app->main_queue().drain();
  EXPECT_TRUE(answer.has_value()) << name << " was not answered";
  return answer.value_or(shell::Outcome::error("<no answer>"));
}

}  // namespace vd::test
