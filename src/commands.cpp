/*
 * Answers the "greet" command; a name that cannot be read rejects the reply but still returns
 * true, since false means the command is not taken here.
 */
#include "commands.hpp"

namespace vd {

std::string greeting(std::string_view name) {
  return "Hello, " + std::string(name) + "! You've been greeted from C++!";
}

bool handle_command(shell::Request& request) {
  if (request.name != "greet") return false;
  auto name = shell::Args(request.name, request.payload).string("name", "a borrowed string");
  if (!name)
    request.reply.reject(name.error());
  else
    request.reply.resolve(greeting(*name));
  return true;
}

}  // namespace vd
