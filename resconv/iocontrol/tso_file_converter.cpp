#include "resconv/iocontrol/tso_file_converter.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <string>
#include <vector>

#include "resconv/iocontrol/tso_spline_ctrl_curve.h"
#include "resconv/iocontrol/zel_rbf_file.h"

namespace {

// Change marks, one per sample.
enum : uint8_t { kNoMark = 0, kCurveEdge = 1, kInFlash = 2 };

// A sound made for one conversion, released at its end.
class C_SoundHolder {
 public:
  C_SoundHolder() : m_sound(new (std::nothrow) C_WavData) {}
  ~C_SoundHolder() {
    if (m_sound) m_sound->Release();
  }
  C_SoundHolder(const C_SoundHolder&) = delete;
  C_SoundHolder& operator=(const C_SoundHolder&) = delete;
  C_WavData* get() const { return m_sound; }

 private:
  C_WavData* m_sound;
};

// An event of the sound's list as it was before the pins' events came.
struct S_HeldEvent {
  uint32_t key;  // the sample position the list orders by
  bool timeMode;
  uint32_t position;  // milliseconds in time mode, else samples
  int type;
  int value;
  std::string name;
};

// Counts of events per key, summed over the keys below one.
class C_KeyCounts {
 public:
  explicit C_KeyCounts(size_t keys) : m_tree(keys + 1, 0) {}
  void Add(size_t key) {
    for (size_t i = key + 1; i < m_tree.size(); i += i & (~i + 1)) ++m_tree[i];
  }
  uint64_t Below(size_t key) const {
    uint64_t sum = 0;
    for (size_t i = key; i > 0; i -= i & (~i + 1)) sum += m_tree[i];
    return sum;
  }

 private:
  std::vector<uint64_t> m_tree;
};

// Where the event list puts a new event by sample position, among count
// events of which lower have a smaller key and upper - lower the same: after
// the last when none is larger, else where its binary search stops, which is
// at the first equal key it meets.
uint64_t InsertIndex(uint64_t count, uint64_t lower, uint64_t upper) {
  if (upper == count) return count;
  uint64_t lo = 0;
  uint64_t hi = count - 1;
  while (lo != hi) {
    const uint64_t mid = (lo + hi) / 2;
    if (mid >= lower && mid < upper) return mid;
    if (mid >= upper) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return lo;
}

bool AddHeld(C_ActionEventMgr* mgr, const S_HeldEvent& e) {
  return (e.timeMode ? mgr->AddEventAtTime(e.type, e.position, e.name.c_str(), e.value)
                     : mgr->AddEventAtSample(e.type, e.position, e.name.c_str(), e.value)) != nullptr;
}

// The events added one by one, the slow way: the list as it was, then each
// new event in turn.
bool AddOneByOne(C_ActionEventMgr* mgr, const std::vector<S_HeldEvent>& held,
                 const std::vector<C_TSOFileConverter::S_PinEvent>& pending) {
  mgr->Clear();
  for (const S_HeldEvent& e : held) {
    if (!AddHeld(mgr, e)) return false;
  }
  for (const auto& e : pending) {
    if (!mgr->AddEventAtSample(e.type, e.position, nullptr, e.value)) return false;
  }
  return true;
}

}  // namespace

bool C_TSOFileConverter::AddInOrder(C_ActionEventMgr* mgr, const std::vector<S_PinEvent>& pending) {
  if (!mgr) return false;
  try {
    std::vector<S_HeldEvent> held;
    held.reserve(static_cast<size_t>(mgr->GetCount()));
    bool sorted = true;
    for (int i = 0; i < mgr->GetCount(); ++i) {
      C_ActionEvent* e = mgr->EventAt(i);
      const bool timeMode = e->GetPositionMode() != C_ActionEvent::kSampleMode;
      held.push_back(S_HeldEvent{e->GetSamplePos(), timeMode, timeMode ? e->GetTimeMs() : e->GetSamplePos(),
                                 e->GetType(), e->GetValue(), e->GetName() ? e->GetName() : ""});
      sorted = sorted && (i == 0 || held[i].key >= held[i - 1].key);
    }
    if (!sorted) return AddOneByOne(mgr, held, pending);

    // Each key's run of events in list order, with every new event put where
    // the list's own rule would put it.
    std::vector<uint32_t> keys;
    keys.reserve(held.size() + pending.size());
    for (const S_HeldEvent& e : held) keys.push_back(e.key);
    for (const S_PinEvent& e : pending) keys.push_back(e.position);
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    auto keyIndex = [&keys](uint32_t key) {
      return static_cast<size_t>(std::lower_bound(keys.begin(), keys.end(), key) - keys.begin());
    };
    // Entries below the held count are held events, the rest new ones.
    std::vector<std::vector<size_t>> runs(keys.size());
    C_KeyCounts counts(keys.size());
    for (size_t i = 0; i < held.size(); ++i) {
      const size_t k = keyIndex(held[i].key);
      runs[k].push_back(i);
      counts.Add(k);
    }
    uint64_t total = held.size();
    for (size_t j = 0; j < pending.size(); ++j) {
      const size_t k = keyIndex(pending[j].position);
      const uint64_t lower = counts.Below(k);
      const uint64_t at = InsertIndex(total, lower, lower + runs[k].size());
      runs[k].insert(runs[k].begin() + static_cast<std::ptrdiff_t>(at - lower), held.size() + j);
      counts.Add(k);
      ++total;
    }

    // In that order every event lands after the last one.
    mgr->Clear();
    std::vector<size_t> order;
    order.reserve(static_cast<size_t>(total));
    for (const std::vector<size_t>& run : runs) order.insert(order.end(), run.begin(), run.end());
    for (size_t item : order) {
      const bool added = item < held.size()
                             ? AddHeld(mgr, held[item])
                             : mgr->AddEventAtSample(pending[item - held.size()].type,
                                                     pending[item - held.size()].position, nullptr,
                                                     pending[item - held.size()].value) != nullptr;
      if (!added) return false;
    }
    // Should a time not follow the positions (a rate that rounds them
    // apart), the list took its own order: then the slow way decides.
    bool same = mgr->GetCount() == static_cast<int>(order.size());
    for (size_t i = 0; same && i < order.size(); ++i) {
      C_ActionEvent* e = mgr->EventAt(static_cast<int>(i));
      const size_t item = order[i];
      if (item < held.size()) {
        const S_HeldEvent& h = held[item];
        same = e->GetType() == h.type && e->GetValue() == h.value &&
               (h.timeMode ? e->GetPositionMode() != C_ActionEvent::kSampleMode && e->GetTimeMs() == h.position
                           : e->GetPositionMode() == C_ActionEvent::kSampleMode && e->GetSamplePos() == h.position);
      } else {
        const S_PinEvent& p = pending[item - held.size()];
        same = e->GetType() == p.type && e->GetValue() == p.value &&
               e->GetPositionMode() == C_ActionEvent::kSampleMode && e->GetSamplePos() == p.position;
      }
    }
    return same || AddOneByOne(mgr, held, pending);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool C_TSOFileConverter::MakeAdjustTable(const S_TSOPinConvert& convert, uint8_t table[256]) {
  std::fill(table, table + 256, 0);
  // The record counts its points in 32 bits; the curve takes the low 16.
  const uint16_t count = convert.points ? static_cast<uint16_t>(convert.pointCount & 0xFFFF) : 0;
  std::vector<tagTSOCurveCtrlPoint> points;
  try {
    points.resize(count);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (uint16_t k = 0; k < count; ++k) {
    points[k].time = static_cast<uint32_t>(convert.points[k].x);
    points[k].value = convert.points[k].y;
  }
  C_TSOSplineCtrlCurve curve(0, 255);
  if (!curve.AddPoints(points.data(), count)) return false;
  int16_t levels[256];
  if (!curve.Render(levels)) return false;
  for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(std::clamp<int>(levels[i], 0, 255));
  return true;
}

void C_TSOFileConverter::MakeLevelTable(const S_TSOPinConvert& convert, uint8_t table[256]) {
  std::fill(table, table + 256, 0);
  // Y resolution + 1 bands of width w centred on the multiples of w; band k
  // gives k x w scaled to 0 .. level. With no steps (0) w is infinite: one
  // band, level 0.
  const double w = 255.0 / convert.yResolution;
  const double scale = convert.level * 0.00392156862745098;
  double sum = 0.0;
  int border = -1;
  for (int k = 0; k <= convert.yResolution; ++k) {
    const int lo = static_cast<int>(sum + 0.5);
    const int hi = static_cast<int>(std::min(sum + w / 2, 255.0));
    const uint8_t out = static_cast<uint8_t>(std::clamp(static_cast<int>(lo * scale + 0.5), 0, 255));
    for (int j = border + 1; j <= hi; ++j) table[j] = out;
    border = std::max(border, hi);
    sum += w;
  }
}

template <class Emit>
int C_TSOFileConverter::WalkPin(C_TSOPwmPinCtrlCurve* pin, const S_TSOPinConvert& convert, Emit emit) {
  if (!pin) return kFailed;
  const uint32_t n = pin->GetSampleCount();
  const int16_t* signal = pin->GetLevels();
  if (n == 0 || !signal || convert.xResolution == 0) return kDone;
  // More level samples than sound samples would be a step below one sample.
  const uint32_t step = std::max<uint32_t>(1, kLevelRate / convert.xResolution);

  uint8_t adjust[256];
  uint8_t level[256];
  if (!MakeAdjustTable(convert, adjust)) return kFailed;
  MakeLevelTable(convert, level);

  std::vector<uint8_t> marks;
  try {
    marks.assign(n, kNoMark);
  } catch (const std::bad_alloc&) {
    return kFailed;
  }
  marks[0] = kCurveEdge;
  for (int c = 0; c < pin->GetCount(); ++c) {
    C_TSOUnitCtrlCurve* curve = pin->ItemAt(c);
    if (!curve || curve->GetStart() >= n) continue;
    const uint32_t start = curve->GetStart();
    const uint32_t end = std::min(curve->GetEnd(), n - 1);
    marks[start] = kCurveEdge;
    if (uint64_t{end} + 1 < n) marks[end + 1] = kCurveEdge;
    // A later curve clears the marks of earlier ones inside its stretch.
    if (end > start && start + 1 < n) {
      const uint8_t inside = curve->GetType() == C_TSOUnitCtrlCurve::kFlash ? kInFlash : kNoMark;
      std::fill(marks.begin() + start + 1, marks.begin() + end + 1, inside);
    }
  }

  int last = -1;
  uint64_t i = 0;
  while (i < n) {
    const int x = level[adjust[std::clamp<int>(signal[i], 0, 255)]];
    if (marks[i] == kCurveEdge || x != last) {
      if (!emit(static_cast<uint32_t>(i), x)) return kFailed;
      last = x;
    }
    i += marks[i] == kInFlash ? 1 : step;
  }
  return kDone;
}

int C_TSOFileConverter::ConvertPin(I_ActionEventMgr* events, C_TSOPwmPinCtrlCurve* pin,
                                   const S_TSOPinConvert& convert) {
  if (!events) return kFailed;
  const int type = convert.mapEventIndex;
  return WalkPin(pin, convert, [events, type](uint32_t position, int value) {
    return events->AddEventAtSample(type, position, nullptr, value) != nullptr;
  });
}

int C_TSOFileConverter::ConvertAllPins(C_WavData* out, C_TSOCtrlCurveAgent* agent, const S_TSOPinConvert* pins,
                                       int flag) {
  if (!out) return kFailed;
  if (!agent || !pins) return kDone;
  // The events are the ones that adding each pin's events in turn to the
  // sound's list would give, in the same order; they are collected first and
  // put in place at once, since adding them one by one costs time in the
  // square of their number.
  std::vector<S_PinEvent> pending;
  bool converted = false;
  for (int p = 0; p < C_TSOCtrlCurveAgent::kPinCount; ++p) {
    const uint8_t pin = static_cast<uint8_t>(p);
    if (pins[p].convertFlag == 0 || agent->HasCurves(pin) != 1 || agent->IsPinEnabled(pin) == 0) continue;
    const int type = pins[p].mapEventIndex;
    const int result = WalkPin(agent->GetPin(pin), pins[p], [&pending, type](uint32_t position, int value) {
      try {
        pending.push_back(S_PinEvent{position, type, value});
      } catch (const std::bad_alloc&) {
        return false;
      }
      return true;
    });
    if (result != kDone) return result;
    converted = true;
  }
  if (!converted) return kDone;
  try {
    pending.push_back(S_PinEvent{0, kEndMarkerType, 0});
  } catch (const std::bad_alloc&) {
    return kFailed;
  }
  return AddInOrder(out->GetActionEventMgr(), pending) ? kDone : kFailed;
}

int C_TSOFileConverter::ConvertEvents(C_WavData* source, C_TSOCtrlCurveAgent* agent, const S_TSOPinConvert* pins,
                                      int flag, C_WavData* out) {
  if (!source || !out) return kFailed;
  if (!out->CopyFrom(source)) return kFailed;
  if (!out->GetActionEventMgr()->CopyFrom(source->GetActionEventMgr()->GetEventList())) return kFailed;
  return ConvertAllPins(out, agent, pins, flag);
}

int C_TSOFileConverter::ConvertToResource(C_WavData* source, C_TSOCtrlCurveAgent* agent, E_ResType target,
                                          const char* output, const S_TSOPinConvert* pins, int flag) {
  C_SoundHolder sound;
  if (!sound.get()) return kFailed;
  // A resource missing some of its pins' events must not pass for a whole one.
  const int converted = ConvertEvents(source, agent, pins, flag, sound.get());
  if (converted != kDone) return converted;
  return sound.get()->SaveAs(target, output) ? kDone : kWriteFailed;
}

int C_TSOFileConverter::ConvertToFamilyRbf(C_WavData* source, C_TSOCtrlCurveAgent* agent, const char* output,
                                           const S_TSOPinConvert* pins, int flag, const char* chipName,
                                           double unit) {
  C_SoundHolder sound;
  if (!sound.get()) return kFailed;
  const int converted = ConvertEvents(source, agent, pins, flag, sound.get());
  if (converted != kDone) return converted;
  C_ZelRbfFile file;
  return file.Save(chipName, sound.get(), unit, output) == 1 ? kDone : kWriteFailed;
}
