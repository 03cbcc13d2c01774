// The commands of Tonalis's exports.
#include "host/commands.h"

namespace host {
namespace {

constexpr E_Content kSound = E_Content::kSound;

S_Arg Sound(const char* name) { return In(name, "Sound file: a WAV or any speech resource", kSound); }
S_Arg Wav(const char* name) { return In(name, "WAV file", kSound); }
S_Arg Rate() { return Number("RATE", "Sample rate in Hz", 1, kIntMax); }
// The codec roads resample only when asked to.
S_Arg RateOrZero() { return Number("RATE", "Sample rate in Hz; 0 keeps the sound's rate", 0, kIntMax); }
S_Arg Binary() { return Out("OUT.bin", "Chip binary"); }
S_Arg Mp3() { return In("IN.mp3", "MP3 file", E_Content::kMp3); }
S_Arg Wma() { return In("IN.wma", "WMA file", E_Content::kWma); }
S_Arg Xmf() { return In("IN.xmf", "XMF file", E_Content::kXmf); }

// The array header of the binary at argument 2.
const std::vector<S_SideFile> kBinaryHeader = {{E_SideFile::kBinaryHeader, 2}};
// The array header named after the title of the output at argument 1.
const std::vector<S_SideFile> kTitleHeader = {{E_SideFile::kTitleHeader, 1}};

}  // namespace

const std::vector<S_Command>& TonalisCommands() {
  static const std::vector<S_Command> commands = {
      {TN_TONALIS_EXPORT(CheckSupportWavFile), {In("PATH", "Sound file to check", kSound)}, E_Result::kOneOrZero,
       "Tell whether a file opens as a sound", {},
       "Exits with 0 when PATH opens as a sound (a WAV file or any speech resource), with 2 when it does not."},
      {TN_TONALIS_EXPORT(WAVResample), {Sound("IN"), Out("OUT.wav", "Resampled WAV"), Rate()}, E_Result::kOneOrZero,
       "Resample a sound into a WAV (linear)"},
      {TN_TONALIS_EXPORT(ConvertWAVToAPM), {Sound("IN"), Out("OUT.apm", "APM resource"), Binary()},
       E_Result::kNonzero, "Encode a sound as APM and a chip binary", kBinaryHeader},
      {TN_TONALIS_EXPORT(ConvertWAVToMDM), {Sound("IN"), Out("OUT.mdm", "MDM resource"), Binary()},
       E_Result::kNonzero, "Encode a sound as MDM and a chip binary", kBinaryHeader},
      {TN_TONALIS_EXPORT(ConvertWAVToAPMWithResample),
       {Wav("IN.wav"), Out("OUT.apm", "APM resource"), Binary(), Rate()}, E_Result::kNonzero,
       "Resample, encode as APM, make a binary", kBinaryHeader},
      {TN_TONALIS_EXPORT(ConvertWAVToMDMWithResample),
       {Wav("IN.wav"), Out("OUT.mdm", "MDM resource"), Binary(), Rate()}, E_Result::kNonzero,
       "Resample, encode as MDM, make a binary", kBinaryHeader},
      {TN_TONALIS_EXPORT(ConvertMDMToWAV),
       {In("IN.mdm|IN.rbf", "MDM or RBF resource, told apart by the extension", E_Content::kMdmOrRbf),
        Out("OUT.wav", "WAV file")},
       E_Result::kOneOrZero, "Render an MDM or RBF resource as a WAV"},
      {TN_TONALIS_EXPORT(ConvertWAVToORN),
       {Sound("IN"), Out("OUT.orn", "ORN resource"), Binary(), RateOrZero(), Number("CODEC", "Codec value", 0, 65535),
        Number("BITRATE", "Bit rate in bit/s", 0, 6553599),
        Number("FLAG", "Codec flag: 1 sets bit 15 of the codec value", 0, 1)},
       E_Result::kNonzero, "Encode a sound as ORN and a chip binary", kBinaryHeader},
      {TN_TONALIS_EXPORT(ConvertWAVToTRX),
       {Sound("IN"), Out("OUT.trx", "TRX resource"), Binary(), RateOrZero(), Number("MODE", "Codec mode", 0, 255)},
       E_Result::kNonzero, "Encode a sound as TRX and a chip binary", kBinaryHeader},
      {TN_TONALIS_EXPORT(ConvertWAVToKLP),
       {Sound("IN"), Out("OUT.klp", "KLP resource"), Binary(), RateOrZero(), Number("MODE", "Codec mode", 0, 255)},
       E_Result::kNonzero, "Encode a sound as KLP and a chip binary", kBinaryHeader},
      {TN_TONALIS_EXPORT(RbfCutToFitSize),
       {In("IN.rbf", "RBF resource", E_Content::kAny), Out("OUT.rbf", "Trimmed RBF resource"),
        Number("SIZE", "Size limit in bytes", 1, kIntMax)},
       E_Result::kByteCount, "Trim an RBF resource to a size limit", {}, "Prints the number of bytes written."},
      {TN_TONALIS_EXPORT(ConvertMP3ToWAV), {Mp3(), Out("OUT.wav", "WAV file")}, E_Result::kOneOrZero,
       "Decode an MP3 file to WAV"},
      {TN_TONALIS_EXPORT(ConvertWMAToWAV), {Wma(), Out("OUT.wav", "WAV file")}, E_Result::kOneOrZero,
       "Decode a WMA file to WAV"},
      {TN_TONALIS_EXPORT(ConvertMP3ToWAVWithResample), {Mp3(), Out("OUT.wav", "WAV file"), Rate()},
       E_Result::kOneOrZero, "Decode an MP3 file and resample it"},
      {TN_TONALIS_EXPORT(ConvertWMAToWAVWithResample), {Wma(), Out("OUT.wav", "WAV file"), Rate()},
       E_Result::kOneOrZero, "Decode a WMA file and resample it"},
      {TN_TONALIS_EXPORT(ConvertMP3ToAPMWithResample), {Mp3(), Out("OUT.apm", "APM resource"), Binary(), Rate()},
       E_Result::kNonzero, "Decode MP3, encode as APM, make a binary", kBinaryHeader},
      {TN_TONALIS_EXPORT(ConvertMP3ToMDMWithResample), {Mp3(), Out("OUT.mdm", "MDM resource"), Binary(), Rate()},
       E_Result::kNonzero, "Decode MP3, encode as MDM, make a binary", kBinaryHeader},
      {TN_TONALIS_EXPORT(ConvertMIDToIMF),
       {In("IN.mid", "Standard MIDI file", E_Content::kMidi), Out("OUT.imf", "IMF melody")}, E_Result::kOneOrZero,
       "Convert a MIDI file into an IMF melody", kTitleHeader},
      {TN_TONALIS_EXPORT(ConvertMIDToIMFByChipItem),
       {Number("A", "First value", kIntMin, kIntMax), Number("B", "Second value", kIntMin, kIntMax),
        Number("C", "Third value", kIntMin, kIntMax)},
       E_Result::kOneOrZero, "Pass three values to the melody tool", {},
       "The values go unchanged to the chip conversion of libPavorel.so."},
      {TN_TONALIS_EXPORT(ConvertMIDToXMF),
       {In("IN.mid", "Standard MIDI file", E_Content::kMidi), Out("OUT.xmf", "XMF file")}, E_Result::kOneOrZero,
       "Build an XMF melody from MIDI and clips", {{E_SideFile::kTitleHeader, 1}, {E_SideFile::kClipFiles, 0}},
       "The speech clips are the files IN_n.wav (n = 1 to 32) beside IN.mid that the melody calls."},
      {TN_TONALIS_EXPORT(ConvertWAVToXMF),
       {In("IN.wav|IN.apm", "WAV (.wav, .kio) or APM resource (.apm)", kSound), Out("OUT.xmf", "XMF file")},
       E_Result::kOneOrZero, "Wrap a speech resource into an XMF file", kTitleHeader},
      {TN_TONALIS_EXPORT(ConvertWAVToXMFWithResample), {Wav("IN.wav"), Out("OUT.xmf", "XMF file"), Rate()},
       E_Result::kOneOrZero, "Resample a WAV and wrap it into XMF", kTitleHeader},
      {TN_TONALIS_EXPORT(ConvertXMFToMID), {Xmf(), Out("OUT.mid", "MIDI file")}, E_Result::kNonzero,
       "Extract the MIDI melody of an XMF file"},
      {TN_TONALIS_EXPORT(ConvertXMFToWAV), {Xmf(), Out("OUT.wav", "WAV file")}, E_Result::kOneOrZero,
       "Render the speech of an XMF file as WAV"},
      {TN_TONALIS_EXPORT(ConvertXMFToMIDAndDLS), {Xmf(), Out("OUT.mid", "MIDI file"), Out("OUT.dls", "DLS file")},
       E_Result::kNonzero, "Extract MIDI and DLS from an XMF file"},
      {TN_TONALIS_EXPORT(ConvertXMFToMIDAndDLSForPlay),
       {Xmf(), Out("OUT.mid", "MIDI file"), Out("OUT.dls", "DLS file"), Out("PLAY.mid", "Playable MIDI file"),
        Out("PLAY.dls", "Playable DLS file")},
       E_Result::kExactlyOne, "Extract MIDI and DLS and playable copies"},
      {TN_TONALIS_EXPORT(GetXMFResourceType), {Xmf()}, E_Result::kXmfKind, "Print the kind of an XMF file's content",
       {}, "Prints the kind, 1 to 7: 5 a speech resource; 1 to 4, 6 and 7 MIDI; 7 MIDI with DLS."},
  };
  return commands;
}

}  // namespace host
