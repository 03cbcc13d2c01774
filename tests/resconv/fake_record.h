#pragma once
// A host's own resource record, as a development environment may pass one:
// only the format id and the event list do anything.
#include "audio/action_event_mgr.h"
#include "tonalis/project.h"

namespace resconv_test {

class FakeRecord : public I_PrjStatResInfo {
 public:
  explicit FakeRecord(int formatID = 0) : m_formatID(formatID) {}
  virtual ~FakeRecord() = default;

  const char* GetName() override { return "fake"; }
  // The pointer leads to the record's own member, so it dies with the record and must not be
  // freed. After SetNoEvents(true) the result is null, though events keeps its contents.
  I_ActionEventMgr* GetActionEventMgr() override { return m_noEvents ? nullptr : &events; }
  void AddID(uint32_t) override {}
  int GetAttr() override { return 0; }
  void SetAttr(int) override {}
  const char* GetString() override { return ""; }
  void SetString(const char*) override {}
  I_CUList<I_SrcFileLine>* GetSrcLineList() override { return nullptr; }
  void AddSrcReference(const char*, int) override {}
  I_CUElementList<uint32_t>* GetIDList() override { return nullptr; }
  int GetUID() override { return 0; }
  void SetUID(int) override {}
  int QueryInfo(int, void** out) override {
    // The caller's pointer is cleared so that it never holds a stale value.
    if (out) *out = nullptr;
    return 0;
  }
  const char* GetKeyName() override { return "fake"; }
  int GetFormatID() override { return m_formatID; }
  void SetFormatID(int id) override { m_formatID = id; }
  void SetText(const char*) override {}
  const char* GetText() override { return ""; }
  void ResetText() override {}
  void ClearEventsAndIDs() override { events.Clear(); }
  int GetID() override { return 0; }
  int RemoveSrcReference(const char*, int) override { return 0; }
  int DropAllReferences() override { return 0; }
  int GetSrcFileCount() override { return 0; }
  void SetExtraValue(int) override {}
  int GetExtraValue() override { return 0; }

  void SetNoEvents(bool none) { m_noEvents = none; }

  C_ActionEventMgr events;

 private:
  int m_formatID;
  bool m_noEvents = false;
};

}  // namespace resconv_test
