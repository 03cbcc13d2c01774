#pragma once
// Turns the level signals of a sound's IO-control pins into action events,
// by each pin's convert record (its adjust curve, level steps and event
// type), and writes the sound with those events as a speech resource or as
// a family RBF.
#include <cstdint>
#include <vector>

#include "audio/wav_data.h"
#include "formats/res_type.h"
#include "resconv/iocontrol/tso_ctrl_curve_agent.h"
#include "tonalis/project.h"

// Results: 0 done, 1 memory exhausted or an event that cannot be added,
// 5 the output cannot be written.
class C_TSOFileConverter {
 public:
  enum : int { kDone = 0, kFailed = 1, kWriteFailed = 5 };
  // The level signals run at this rate; X resolutions count per 8000 samples.
  static constexpr uint32_t kLevelRate = 8000;
  // Event type and value of the marker after the pins' events.
  static constexpr int kEndMarkerType = 255;

  C_TSOFileConverter() = default;
  virtual ~C_TSOFileConverter() = default;

  // Adds the pin's events to the manager: one at the first sample, one
  // wherever a curve starts or ends, and one wherever the output level
  // changes, looking at one sample in 8000 / X resolution outside Flash
  // curves and at every sample inside them. A record whose X resolution is
  // 0 gives no events.
  int ConvertPin(I_ActionEventMgr* events, C_TSOPwmPinCtrlCurve* pin, const S_TSOPinConvert& convert);
  // Every pin whose record's convert flag is set and that holds curves and
  // is enabled; then, when any was converted, the end marker (type 255 at
  // sample 0, value 0). The flag is not read.
  int ConvertAllPins(C_WavData* out, C_TSOCtrlCurveAgent* agent, const S_TSOPinConvert* pins, int flag);
  // out becomes a copy of the source's samples and events, then gets the pins' events.
  int ConvertEvents(C_WavData* source, C_TSOCtrlCurveAgent* agent, const S_TSOPinConvert* pins, int flag,
                    C_WavData* out);
  // A sound whose events could not all be made is not written (its result is given).
  int ConvertToResource(C_WavData* source, C_TSOCtrlCurveAgent* agent, E_ResType target, const char* output,
                        const S_TSOPinConvert* pins, int flag);
  // unit: the length of one delay unit in milliseconds.
  int ConvertToFamilyRbf(C_WavData* source, C_TSOCtrlCurveAgent* agent, const char* output,
                         const S_TSOPinConvert* pins, int flag, const char* chipName, double unit);

  // The working tables of a pin, indexed by level: the adjust curve (a
  // spline through the record's points over 0 .. 255) and the output level
  // of each adjusted level. false when memory runs out.
  static bool MakeAdjustTable(const S_TSOPinConvert& convert, uint8_t table[256]);
  static void MakeLevelTable(const S_TSOPinConvert& convert, uint8_t table[256]);

  // One event of a pin, at a sample position.
  struct S_PinEvent {
    uint32_t position;
    int type;
    int value;
  };
  // Adds the events to the list as adding each in turn by its sample
  // position would, in the same order; false when memory runs out.
  static bool AddInOrder(C_ActionEventMgr* events, const std::vector<S_PinEvent>& pending);

 private:
  // The pin's events in walk order, each handed to emit(position, value);
  // an emit that gives false ends the walk with 1.
  template <class Emit>
  int WalkPin(C_TSOPwmPinCtrlCurve* pin, const S_TSOPinConvert& convert, Emit emit);
};
