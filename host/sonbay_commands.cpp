#include "host/commands.h"

namespace host {

const std::vector<S_Command>& SonbayCommands() {
  static const std::vector<S_Command> commands = {};
  return commands;
}

}  // namespace host
