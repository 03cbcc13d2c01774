// The commands of Sonbay's exports. Each passes a resource record of its
// own (its format id set by --format-id) and a window whose records it
// prints to stderr.
#include "host/commands.h"

namespace host {
namespace {

S_Arg Resource() { return In("RESOURCE", "Speech resource, or a WAV to convert first", E_Content::kResource); }
S_Arg ChipItem() { return Number("CHIP-ITEM", "Chip item (not read)", kIntMin, kIntMax); }

}  // namespace

const std::vector<S_Command>& SonbayCommands() {
  static const std::vector<S_Command> commands = {
      {TN_SONBAY_EXPORT(ConvertResourceToBinary), {Resource(), Out("OUT.bin", "Chip binary")}, E_Result::kOneOrZero,
       "Convert a resource into a chip binary"},
      {TN_SONBAY_EXPORT(ConvertResource), {Resource(), Out("OUT.asm", "Assembler source")}, E_Result::kOneOrZero,
       "Convert a resource into assembler source"},
      {TN_SONBAY_EXPORT(GetResourceEventInfo), {Resource()}, E_Result::kOneOrZero, "Print a resource's action events",
       {}, "The events go to stdout, one a line: TIME_MS, TYPE, VALUE and NAME, separated by tabs.", true},
      {TN_SONBAY_EXPORT(ConvertResourceByChipItem), {ChipItem(), Resource(), Out("OUT.asm", "Assembler source")},
       E_Result::kOneOrZero, "As resource, for a chip item"},
      {TN_SONBAY_EXPORT(ConvertResourceToBinaryByChipItem), {ChipItem(), Resource(), Out("OUT.bin", "Chip binary")},
       E_Result::kOneOrZero, "As resource-to-binary, for a chip item"},
      {TN_SONBAY_EXPORT(ConvertResourceToBinaryByChipItemTSO),
       {Text("CHIP", "Chip name"), Resource(), Out("OUT.bin", "Chip binary")}, E_Result::kOneOrZero,
       "As resource-to-binary, with IO control", {}, "The host passes no pin map and no module manager."},
  };
  return commands;
}

}  // namespace host
