/* Converts a WAV file into an APM speech resource at 8000 Hz, a chip binary
 * and the binary's array header, through libTonalis's C interface:
 *
 *   cc hello_apm.c -o hello_apm $(pkg-config --cflags --libs tonalis)
 *   ./hello_apm hello.wav hello.apm hello.bin     (writes hello.bin.h too)
 */
#include <stdio.h>

#include <tonalis/tonalis.h>

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: %s IN.wav OUT.apm OUT.bin\n", argv[0]);
    return 1;
  }
  const char* wav = argv[1];
  const char* apm = argv[2];
  const char* bin = argv[3];
  if (!CheckSupportWavFile(wav)) {
    fprintf(stderr, "%s: not a sound that libTonalis reads\n", wav);
    return 2;
  }
  /* Nonzero: the resource, the binary and its array header were written. */
  if (!ConvertWAVToAPMWithResample(wav, apm, bin, 8000)) {
    fprintf(stderr, "%s: conversion failed\n", wav);
    return 2;
  }
  printf("wrote %s\nwrote %s\nwrote %s.h\n", apm, bin, bin);
  return 0;
}
