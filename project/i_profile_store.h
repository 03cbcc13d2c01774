#pragma once
// The host's section/key store. Every project information manager saves and
// loads itself through one that the host hands to its Save and Load; neither
// library implements it. The slot order is a calling interface between the
// libraries and the host: keep each operation in its place.
//
// Conventions of the managers that call it:
// - keys are built with printf formats, numbers in keys are decimal;
// - a list of records under a name is its count under "<name>Num" and one
//   group of keys per element under "<name><n>", n counted from 1;
// - Save writes in a fixed order and stops at the first write that gives 0
//   (earlier keys stay written); Load reads every key with its default and
//   does not fail on missing keys.
// The trailing integer arguments are passed exactly as the managers always
// pass them (noted per operation); what they mean is the store's business.
#include "foundation/cu_string_list.h"

class I_ProfileStore {
 public:
  // Nothing in this system calls slots 0 and 4; a store answers 0.
  virtual int Reserved0() = 0;  // 0
  // A text owned by the store, valid until its next call; null reads as the
  // empty text. Called as (section, key, null, 0).
  virtual const char* ReadString(const char* section, const char* key, const char* defaultText,
                                 int option) = 0;  // 1
  // A list owned by the store, valid until its next call; null when the key
  // is absent. Called as (section, key, 0, 1).
  virtual I_CUStringList* ReadStringList(const char* section, const char* key, int option1,
                                         int option2) = 0;  // 2
  // The stored integer, or the default when the key is absent.
  virtual int ReadInt(const char* section, const char* key, int defaultValue) = 0;  // 3
  virtual int Reserved4() = 0;  // 4
  // Nonzero when stored. Called as (section, key, text, 1, flag, 1): flag is 1
  // for the source-file keys of the module manager, 0 for every setting.
  virtual int WriteString(const char* section, const char* key, const char* text, int option1, int flag,
                          int option2) = 0;  // 5
  // Nonzero when stored. Called as (section, key, list, 1, 0, 1).
  virtual int WriteStringList(const char* section, const char* key, I_CUStringList* list, int option1,
                              int option2, int option3) = 0;  // 6
  // Nonzero when stored. Called as (section, key, value, 1).
  virtual int WriteInt(const char* section, const char* key, int value, int option) = 0;  // 7

 protected:
  ~I_ProfileStore() = default;
};
