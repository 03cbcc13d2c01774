#pragma once
// The progress sink of the whole system; the caller implements it. Long
// operations call BeginProgress once, then percentages 0..100, then EndProgress.
class I_ProgressCallback {
 public:
  virtual void BeginProgress() = 0;
  virtual void SetProgress(int percent) = 0;
  virtual void EndProgress() = 0;

 protected:
  ~I_ProgressCallback() = default;
};

// Ties a caller's sink (possibly null) to a stack frame; releases nothing.
class C_ProgressCallbackHolder {
 public:
  explicit C_ProgressCallbackHolder(I_ProgressCallback* callback) : m_callback(callback) {}
  virtual ~C_ProgressCallbackHolder() = default;
  I_ProgressCallback* Get() const { return m_callback; }
  void Begin() const { if (m_callback) m_callback->BeginProgress(); }
  void Set(int percent) const { if (m_callback) m_callback->SetProgress(percent); }
  void End() const { if (m_callback) m_callback->EndProgress(); }

 private:
  I_ProgressCallback* m_callback;
};
