// The commands of Sonbay's exports. Each passes a resource record of its
// own (its format id set by --format-id) and a window whose records it
// prints to stderr.
#include "host/commands.h"

namespace host {
namespace {

const char kFormatNotes[] =
    "  --format-id N    format id of the resource record: the resource type a\n"
    "                   wave source is converted into first (5 APM, 15 MDM ...),\n"
    "                   11 for a silence item named like {100}.SIL; default 0\n";
const char kEventsNotes[] =
    "  --format-id N    format id of the resource record; default 0\n"
    "The record's events are printed to stdout, one a line:\n"
    "TIME_MS<tab>TYPE<tab>VALUE<tab>NAME\n";

}  // namespace

const std::vector<S_Command>& SonbayCommands() {
  static const std::vector<S_Command> commands = {
      {TN_SONBAY_EXPORT(ConvertResourceToBinary), {In("RESOURCE", "speech resource"), Out("OUT.bin", "chip binary")},
       E_Result::kOneOrZero, "Converts a speech resource into a chip binary and reads its events.", kFormatNotes},
      {TN_SONBAY_EXPORT(ConvertResource), {In("RESOURCE", "speech resource"), Out("OUT.asm", "assembler source")},
       E_Result::kOneOrZero, "Converts a speech resource into assembler source and reads its events.", kFormatNotes},
      {TN_SONBAY_EXPORT(GetResourceEventInfo), {In("RESOURCE", "speech resource")}, E_Result::kOneOrZero,
       "Reads a speech resource's action events and prints them.", kEventsNotes, true},
      {TN_SONBAY_EXPORT(ConvertResourceByChipItem),
       {Number("CHIP-ITEM", "chip item (not read)"), In("RESOURCE", "speech resource"),
        Out("OUT.asm", "assembler source")},
       E_Result::kOneOrZero, "As resource, for a chip item.", kFormatNotes},
      {TN_SONBAY_EXPORT(ConvertResourceToBinaryByChipItem),
       {Number("CHIP-ITEM", "chip item (not read)"), In("RESOURCE", "speech resource"),
        Out("OUT.bin", "chip binary")},
       E_Result::kOneOrZero, "As resource-to-binary, for a chip item.", kFormatNotes},
      {TN_SONBAY_EXPORT(ConvertResourceToBinaryByChipItemTSO),
       {Text("CHIP", "chip name"), In("RESOURCE", "speech resource"), Out("OUT.bin", "chip binary")},
       E_Result::kOneOrZero, "As resource-to-binary, for a chip with IO control (no pin map is passed).",
       kFormatNotes},
  };
  return commands;
}

}  // namespace host
