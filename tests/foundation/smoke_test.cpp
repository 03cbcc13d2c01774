/*
 * Sends one message through ShowMessage while a RecordingSink exists and checks that the sink got
 * it.
 */
#include <gtest/gtest.h>
#include "tests/support/test_support.h"
#include "platform/message_sink.h"
TEST(Smoke, SinkRecords) {
  tn_test::RecordingSink sink;
  EXPECT_EQ(tn::ShowMessage("Cap", "Text", 0), 1);
  ASSERT_EQ(sink.messages().size(), 1u);
  EXPECT_EQ(sink.messages()[0].caption, "Cap");
}
