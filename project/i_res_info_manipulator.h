#pragma once
// Copying the host-defined attributes of a resource record to and from a
// host object. Both slot orders cross between the libraries and the host:
// keep each operation in its place.

// The host's attribute object, which the manipulator reads and fills.
// Parameters 1, 2, 3 and 5 and the format id are the resource record's
// values of the same names.
class I_ResAttributes {
 public:
  // Nothing in this system calls slot 0.
  virtual void Reserved0() = 0;  // 0
  virtual void SetTitle(const char* title) = 0;  // 1
  virtual int GetParam1() = 0;  // 2
  virtual void SetParam1(int value) = 0;  // 3
  virtual int GetParam2() = 0;  // 4
  virtual void SetParam2(int value) = 0;  // 5
  virtual int GetParam3() = 0;  // 6
  virtual void SetParam3(int value) = 0;  // 7
  virtual int GetParam5() = 0;  // 8
  virtual void SetParam5(int value) = 0;  // 9
  virtual int GetFormatID() = 0;  // 10
  virtual void SetFormatID(int formatID) = 0;  // 11
  virtual const char* GetName() = 0;  // 12
  virtual void SetName(const char* name) = 0;  // 13

 protected:
  ~I_ResAttributes() = default;
};

class I_ResInfoManipulator {
 public:
  // Copies the attributes of the first resource whose file title is the
  // given one to the target; 0 when there is none or no target.
  virtual int ExportResInfo(const char* title, I_ResAttributes* target) = 0;  // 0
  // Finds or creates the resource named by the source, with (file, line)
  // added to its source lines, and copies the source's attributes to it.
  virtual int ImportResInfo(I_ResAttributes* source, const char* file, int line) = 0;  // 1

 protected:
  ~I_ResInfoManipulator() = default;
};
