// File exceptions: the error-number-to-cause table, the throw functions,
// the messages and the boxes they report through.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "foundation/cu_exception.h"
#include "platform/module.h"
#include "tests/support/test_support.h"

namespace {

TEST(CUFileException, CauseTable) {
  const std::vector<std::pair<int, std::vector<int>>> table = {
      {0, {0}},
      {2, {2, 6, 18, 107}},
      {3, {3, 15, 17, 34, 52, 53, 55, 67, 70, 85, 111, 123, 124, 125, 144, 154, 161, 206, 208, 267}},
      {4, {4, 36, 68, 113}},
      {5, {5, 12, 19, 29, 54, 58, 64, 65, 71, 80, 82, 86, 170, 183, 999}},
      {6, {11, 26, 60, 66, 114, 182, 191, 193}},
      {7, {16, 145}},
      {8, {62}},
      {9, {24, 25, 27, 30, 131, 132}},
      {10, {20, 21, 22, 23, 57, 59, 88, 117, 995, 996, 997}},
      {11, {32}},
      {12, {33, 108, 167}},
      {13, {39, 112}},
      {14, {38}},
      {1, {1, 7, 31, 87, 126, 127, 998, 1117, -1, 0x7FFFFFFF}},
  };
  // No number occurs twice in the table, so this ends as the count of distinct errors with a cause
  // of their own. The cause 1 row holds samples only and is left out.
  int specific = 0;  // numbers with a cause other than 1, all below 1000
  for (const auto& [cause, errors] : table) {
    for (int e : errors) {
      EXPECT_EQ(MapOsErrorToCause(e), cause) << "error " << e;
      if (cause != 1) ++specific;
    }
  }
  EXPECT_EQ(specific, 79);
  // Every number not in the table is generic.
  int generic = 0;
  // Counts the numbers from 0 to 1199 that give cause 1: 1200 - 79 = 1121. An unlisted number
  // mapped to another cause would lower the sum and fail the check below.
  for (int e = 0; e < 1200; ++e) generic += MapOsErrorToCause(e) == 1;
  EXPECT_EQ(generic, 1200 - specific);
}

TEST(CUFileException, ThrowFunctions) {
  // Error 0 is no failure, so the function returns normally instead of throwing.
  EXPECT_NO_THROW(ThrowOsError(0, "x"));
  struct Case {
    int osError;
    const char* name;
    int cause;
    // A null name is stored as an empty string, so GetFileName has a value to compare in that case
    // too.
    const char* storedName;
  } cases[] = {{32, "a.bin", 11, "a.bin"}, {112, nullptr, 13, ""}, {87, "", 1, ""}, {-5, "n", 1, "n"}};
  for (const auto& c : cases) {
    try {
      ThrowOsError(c.osError, c.name);
      ADD_FAILURE() << "no throw for " << c.osError;
    } catch (C_CUException* base) {
      // The exception arrives as a heap pointer. Taking ownership first frees it even when the
      // ASSERT below leaves the test early.
      std::unique_ptr<C_CUException> owned(base);
      auto* e = dynamic_cast<C_CUFileException*>(base);
      ASSERT_TRUE(e);
      EXPECT_EQ(e->GetOsError(), c.osError);
      EXPECT_EQ(e->GetCause(), c.cause);
      EXPECT_EQ(e->GetFileName(), c.storedName);
      EXPECT_EQ(e->IsAutoDelete(), 1);
      // The copy takes over the auto-delete flag although it lives on the stack, so the flag alone
      // does not tell where an object lives.
      C_CUFileException copy(*e);
      EXPECT_EQ(copy.IsAutoDelete(), 1);
    }
  }
  C_CUFileException fresh;
  EXPECT_EQ(fresh.GetCause(), 0);
  EXPECT_EQ(fresh.GetOsError(), -1);
  EXPECT_EQ(fresh.IsAutoDelete(), 0);
}

TEST(CUFileException, ErrorMessages) {
  // No string table: the texts are empty, but the help id and the result hold.
  C_CUFileException e(C_CUFileException::kDiskFull, 112, "f.bin");
  char buf[16];
  // Filling the buffer first makes the empty string below prove that a terminator was written.
  std::fill(std::begin(buf), std::end(buf), 'x');
  unsigned help = 0;
  EXPECT_EQ(e.GetErrorMessage(buf, sizeof buf, &help), 1);
  // The help id is a base plus the cause: 0xE006 + 13 = 0xE013.
  EXPECT_EQ(help, 0xE006u + 13);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(e.GetErrorMessage(nullptr, 0, nullptr), 1);
  buf[0] = 'x';
  EXPECT_EQ(e.GetErrorMessage(buf, 0, nullptr), 1);  // a zero length writes nothing
  EXPECT_EQ(buf[0], 'x');

  C_CUException base;
  // Starting at 7 shows that the base class overwrites the id with 0 while it returns 0.
  help = 7;
  EXPECT_EQ(base.GetErrorMessage(buf, sizeof buf, &help), 0);
  EXPECT_EQ(help, 0u);
  EXPECT_STREQ(buf, "");
}

TEST(CUFileException, ReportErrorShowsABox) {
  // The sink answers each box with 2, and ReportError must hand that answer back.
  tn_test::RecordingSink sink(2);
  C_CUFileException e(C_CUFileException::kFileNotFound, 2, "100%s.bin");
  EXPECT_EQ(e.ReportError(tn::kMbOkCancel | tn::kMbIconError, 0), 2);
  C_CUException base;
  EXPECT_EQ(base.ReportError(), 2);
  ASSERT_EQ(sink.messages().size(), 2u);
  for (const auto& m : sink.messages()) {
    EXPECT_EQ(m.caption, tn::GetMainProgramPath());  // the host application
    EXPECT_EQ(m.text, "");
  }
  EXPECT_EQ(sink.messages()[0].type, tn::kMbOkCancel | tn::kMbIconError);
  EXPECT_EQ(sink.messages()[1].type, tn::kMbOk);
}

}  // namespace
