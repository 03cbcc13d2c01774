/*
 * libTonalis: conversion of sound material (WAV, MP3, WMA, MIDI, XMF) into
 * the speech and melody resources of the chips, chip binaries and array
 * headers. Plain C declarations, usable from C and C++.
 *
 *   cc prog.c $(pkg-config --cflags --libs tonalis)
 *
 * Paths are zero-terminated UTF-8 byte strings. Every export runs on the
 * caller's thread, keeps no state between calls, may be called from several
 * threads at once on different files, and throws nothing. Unless a line
 * says otherwise, a result of 0 means failure. Outputs are written whole or
 * not at all, never over an input; a failed call removes the outputs it
 * created. Working files go in $TMPDIR (else /tmp) and are removed.
 *
 * Reasons: the results carry none. Where a step shows a message box (a
 * library that cannot be loaded: libSonbay.so, a codec or melody library;
 * the melody tool's errors), its text goes to the message sink: one line
 * "caption: text" on stderr, also appended to the file that the environment
 * variable TONALIS_MESSAGE_LOG names.
 *
 * Conversions that end in a chip binary hand the resource to libSonbay.so
 * and then write the binary again as an array header, BIN.h (BIN with ".h"
 * appended, array g_aby<file name with "." as "_">). Melody and XMF outputs
 * get an array header named after their title instead: DIR/TITLE.h for
 * DIR/TITLE.EXT (dots of the title as "_"), which replaces a file of that
 * name. libTonalis loads libSonbay.so and the sibling libraries
 * (libAttrion.so, libDorvex.so, libPavorel.so, libQ740x.so and the codec
 * libraries) by those names from its own folder.
 */
#ifndef TONALIS_TONALIS_H
#define TONALIS_TONALIS_H

#if defined(__GNUC__)
#define TONALIS_API __attribute__((visibility("default")))
#else
#define TONALIS_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- speech resources and chip binaries ----
 * sound: a WAV file or any speech resource that format detection opens.
 * Each writes the resource, the binary and BIN.h; the result is libSonbay's
 * (1) or 0. A missing libSonbay.so is reported to the message sink. */

/* Encodes sound as an APM resource (ADPCM). */
TONALIS_API int ConvertWAVToAPM(const char* soundPath, const char* apmPath, const char* binaryPath);
/* Encodes sound as an MDM resource (MDPCM). */
TONALIS_API int ConvertWAVToMDM(const char* soundPath, const char* mdmPath, const char* binaryPath);
/* Resamples the WAV to rate Hz (linear) first, then as ConvertWAVToAPM. */
TONALIS_API int ConvertWAVToAPMWithResample(const char* wavPath, const char* apmPath, const char* binaryPath,
                                            int rate);
/* Resamples the WAV to rate Hz (linear) first, then as ConvertWAVToMDM. */
TONALIS_API int ConvertWAVToMDMWithResample(const char* wavPath, const char* mdmPath, const char* binaryPath,
                                            int rate);
/* ORN through libORNCodec.so: rate 0 keeps the sound's rate (any other is
 * reached by windowed sinc); codec value (low 16 bits, bit 15 set when flag
 * is nonzero) and bitRate / 100 form the codec option. */
TONALIS_API int ConvertWAVToORN(const char* soundPath, const char* ornPath, const char* binaryPath, int rate,
                                int codec, int bitRate, int flag);
/* TRX through libTRXCodec.so: rate as ConvertWAVToORN, mode's low 8 bits. */
TONALIS_API int ConvertWAVToTRX(const char* soundPath, const char* trxPath, const char* binaryPath, int rate,
                                int mode);
/* KLP through libLintcodec.so: rate as ConvertWAVToORN, mode's low 8 bits. */
TONALIS_API int ConvertWAVToKLP(const char* soundPath, const char* klpPath, const char* binaryPath, int rate,
                                int mode);

/* ---- WAV, resampling and checks ---- */

/* Resamples sound to rate Hz (linear) and writes wavPath. 1 or 0. */
TONALIS_API int WAVResample(const char* soundPath, const char* wavPath, int rate);
/* Renders an MDM or RBF resource, chosen by the extension ".mdm" or ".rbf"
 * (any case), to wavPath; 0 for any other extension. 1 or 0. */
TONALIS_API int ConvertMDMToWAV(const char* resourcePath, const char* wavPath);
/* Writes the RBF resource cut to fit sizeLimit bytes to destinationPath.
 * The number of bytes written, 0 on failure. */
TONALIS_API int RbfCutToFitSize(const char* rbfPath, const char* destinationPath, int sizeLimit);
/* 1 when the file opens as a sound (WAV or any speech resource), else 0.
 * Writes nothing. */
TONALIS_API int CheckSupportWavFile(const char* path);

/* ---- compressed audio ---- */

/* Decodes an MP3 file to WAV at the stream's own rate. 1 or 0. */
TONALIS_API int ConvertMP3ToWAV(const char* mp3Path, const char* wavPath);
/* Decodes WMA (versions 1 and 2, in ASF) to a 16-bit WAV. 1 or 0. */
TONALIS_API int ConvertWMAToWAV(const char* wmaPath, const char* wavPath);
/* ConvertMP3ToWAV, resampled to rate Hz (linear). 1 or 0. */
TONALIS_API int ConvertMP3ToWAVWithResample(const char* mp3Path, const char* wavPath, int rate);
/* ConvertWMAToWAV, resampled to rate Hz (linear). 1 or 0. */
TONALIS_API int ConvertWMAToWAVWithResample(const char* wmaPath, const char* wavPath, int rate);
/* Decodes, resamples to rate Hz, then as ConvertWAVToAPM: writes the APM,
 * the binary and BIN.h; libSonbay's result or 0. */
TONALIS_API int ConvertMP3ToAPMWithResample(const char* mp3Path, const char* apmPath, const char* binaryPath,
                                            int rate);
/* The same with ConvertWAVToMDM. */
TONALIS_API int ConvertMP3ToMDMWithResample(const char* mp3Path, const char* mdmPath, const char* binaryPath,
                                            int rate);

/* ---- melodies and XMF ----
 * The melody tool (libPavorel.so, libQ740x.so) shows its errors with the
 * caption "Midi Tool"; the XMF exports load libDorvex.so silently. */

/* Converts a Standard MIDI file into the chips' IMF melody; writes imfPath
 * and its title-named array header. 1 or 0. */
TONALIS_API int ConvertMIDToIMF(const char* midiPath, const char* imfPath);
/* Passes the three values unchanged to libPavorel.so's chip conversion.
 * 1 or 0. */
TONALIS_API int ConvertMIDToIMFByChipItem(int a, int b, int c);
/* Builds an XMF melody from the MIDI file and the speech clips MIDI_n.wav
 * (n = 1 to 32, MIDI without its extension) that it calls. Writes xmfPath
 * and its title-named array header; beside each clip it converts it leaves
 * the clip's APM resource (the clip's path with ".tmp" appended) and chip
 * binary (its extension changed to ".bin"), where those names were free.
 * A clip the melody calls but that is missing is named on stdout
 * ("Warning: ..."). 1 or 0. */
TONALIS_API int ConvertMIDToXMF(const char* midiPath, const char* xmfPath);
/* Wraps a speech resource into an XMF: ".apm" directly, ".wav" and ".kio"
 * encoded as APM first (by extension). Writes xmfPath and its title-named
 * array header. 1 or 0. */
TONALIS_API int ConvertWAVToXMF(const char* soundPath, const char* xmfPath);
/* Resamples the WAV to rate Hz (linear), then as ConvertWAVToXMF. 1 or 0. */
TONALIS_API int ConvertWAVToXMFWithResample(const char* wavPath, const char* xmfPath, int rate);
/* The MIDI melody of an XMF. The format converter's result (nonzero), or 0. */
TONALIS_API int ConvertXMFToMID(const char* xmfPath, const char* midiPath);
/* Renders the speech resource of an XMF (kind 5) to WAV. 1 or 0. */
TONALIS_API int ConvertXMFToWAV(const char* xmfPath, const char* wavPath);
/* The MIDI melody and DLS instruments of an XMF of kind 7. The format
 * converter's result (nonzero), or 0. */
TONALIS_API int ConvertXMFToMIDAndDLS(const char* xmfPath, const char* midiPath, const char* dlsPath);
/* ConvertXMFToMIDAndDLS, then playable copies of both. 1 on success; any
 * other value is a failure. Writes all four files. */
TONALIS_API int ConvertXMFToMIDAndDLSForPlay(const char* xmfPath, const char* midiPath, const char* dlsPath,
                                             const char* playMidiPath, const char* playDlsPath);
/* The kind of the XMF's content as the format converter reports it, 1 to 7
 * (5 a speech resource; 1-4, 6 and 7 MIDI; 7 MIDI with DLS); -1 when
 * libDorvex.so is missing; any other value (0) when the file is not an XMF
 * it reads. Writes nothing. */
TONALIS_API int GetXMFResourceType(const char* xmfPath);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* TONALIS_TONALIS_H */
