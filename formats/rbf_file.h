#pragma once
// An RBF resource opened like any sound (formats/rbf_resource_decoder.h):
// it reports type 15, its samples are the decoded stream, and it saves as
// RIFF WAVE. It has no type number of its own; format detection tries it
// among the other classes.
#include "audio/wav_file.h"

class C_RBFFile : public C_WavFile {
 public:
  C_RBFFile() = default;
  ~C_RBFFile() override = default;

  // Accepts exactly the RBF resources; with createData the data gets the
  // format of the decoded samples.
  int Open(const char* path, int createData, int* flag) override;
  // Decodes the stream into the attached data.
  int LoadSamples(int argument) override;
};
