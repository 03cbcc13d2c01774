#include "host/help.h"

#include <vector>

#include "host/project_info_commands.h"
#include "host/side_files.h"

namespace host {
namespace {

// The column where descriptions start in the lists of arguments, files
// and options, and in the command list.
constexpr size_t kItemColumn = 19;
constexpr size_t kCommandColumn = 39;

// A space that never breaks a line ("[-q | -v]" stays whole).
constexpr char kFixedSpace = '\x01';

// Words of text wrapped into lines of the help's width; the first line
// continues "first" (already on the line), the others start with "indent"
// spaces.
std::string Wrap(const std::string& first, const std::string& text, size_t indent) {
  std::string out = first;
  size_t column = first.size();
  size_t i = 0;
  bool lineHasWord = false;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    size_t j = i;
    while (j < text.size() && text[j] != ' ') ++j;
    if (j == i) break;
    std::string word = text.substr(i, j - i);
    for (char& ch : word) {
      if (ch == kFixedSpace) ch = ' ';
    }
    const size_t needed = (lineHasWord ? 1 : 0) + word.size();
    if (lineHasWord && column + needed > kHelpWidth) {
      out += "\n" + std::string(indent, ' ');
      column = indent;
      lineHasWord = false;
    }
    if (lineHasWord) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    lineHasWord = true;
    i = j;
  }
  return out + "\n";
}

// "  NAME   Description", the description in its column (on a line of its
// own when the name reaches into it).
std::string Item(const std::string& name, const std::string& text, size_t column) {
  std::string first = "  " + name;
  if (first.size() + 1 > column) return Wrap(first, "", column) + Wrap(std::string(column, ' '), text, column);
  first.resize(column, ' ');
  return Wrap(first, text, column);
}

std::string CommonOptions(bool program) {
  std::string out = Item("-q, --quiet", "Print only errors (and the results a command prints)", kItemColumn);
  out += Item("-v, --verbose", program ? "Also print each export's raw result" : "Also print the export's raw result",
              kItemColumn);
  out += Item("-h, --help", program ? "Print this help; after a command, the command's help" : "Print this help",
              kItemColumn);
  return out;
}

}  // namespace

std::string CommandUsage(const S_Command& c) {
  std::string words;
  for (const S_Arg& a : c.args) words += std::string(a.name) + " ";
  if (TakesRecord(c)) words += std::string("[--format-id") + kFixedSpace + "N] ";
  words += std::string("[-q") + kFixedSpace + "|" + kFixedSpace + "-v]";
  const std::string start = "usage: tonalis " + CommandName(c.exported.name) + " ";
  return Wrap(start, words, start.size());
}

std::string ProgramHelp() {
  std::string out =
      "usage: tonalis [-q | -v] COMMAND ARGS...\n"
      "       tonalis help COMMAND\n"
      "       tonalis --help | --version\n\n";
  out += Wrap("",
              "Converts sound material (WAV, MP3, WMA, MIDI, XMF) into speech and melody resources for the chips, "
              "and resources into chip binaries, by calling the exports of libTonalis.so and libSonbay.so, found "
              "beside this program or in ../lib. Each command's help names every file it writes.",
              0);
  out += "\noptions:\n" + CommonOptions(true) + Item("--version", "Print the version", kItemColumn);
  out += "\nexit status: 0 success, 1 bad command line, 2 conversion failed\n\ncommands:\n";
  for (const auto* list : {&TonalisCommands(), &SonbayCommands()}) {
    for (const S_Command& c : *list) out += Item(CommandName(c.exported.name), c.summary, kCommandColumn);
  }
  for (const S_ProjectInfoCommand& c : ProjectInfoCommands()) out += Item(c.name, c.summary, kCommandColumn);
  return out;
}

std::string CommandHelp(const S_Command& c) {
  std::string out = CommandUsage(c) + "\n" + c.summary + "\n(calls " + c.exported.name + " of " +
                    LibraryFileName(c.exported.library) + ")\n";
  if (c.notes) out += "\n" + Wrap("", c.notes, 0);
  out += "\narguments:\n";
  for (const S_Arg& a : c.args) {
    std::string text = a.help;
    if (a.kind == E_Arg::kNumber) text += " (" + std::to_string(a.min) + " to " + std::to_string(a.max) + ")";
    out += Item(a.name, text, kItemColumn);
  }
  std::string written;
  for (const S_Arg& a : c.args) {
    if (a.kind == E_Arg::kOutput) written += Item(a.name, a.help, kItemColumn);
  }
  for (const auto& [name, help] : SideFileHelp(c)) written += Item(name, help, kItemColumn);
  if (!written.empty()) out += "\nfiles written:\n" + written;
  out += "\noptions:\n";
  if (TakesRecord(c)) {
    out += Item("--format-id N",
                "Format id of the resource record: the type a WAV source is converted into first (5 APM, 15 MDM "
                "...), 11 for a silence item named like {100}.SIL; default 0",
                kItemColumn);
  }
  out += CommonOptions(false);
  if (c.exported.library == E_Library::kSonbay) {
    out += "\n" + Wrap("", "The converter's messages go to stderr as error:, warning: and info: lines.", 0);
  }
  return out;
}

std::string ProjectInfoHelp(const std::string& name) {
  for (const S_ProjectInfoCommand& c : ProjectInfoCommands()) {
    if (name != c.name) continue;
    std::string out = "usage: tonalis " + name + " FILE [-q | -v]\n\n" + c.summary + "\n(the host's own command)\n";
    out += "\narguments:\n" + Item("FILE", c.fileHelp, kItemColumn);
    out += "\noptions:\n" + CommonOptions(false);
    return out;
  }
  return {};
}

}  // namespace host
