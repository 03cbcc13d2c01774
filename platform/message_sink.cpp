/*
 * Passes each message to the installed sink or to the default one, and returns its answer. The
 * function and its user pointer are a pair guarded by one mutex.
 */
#include "platform/message_sink.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace tn {
namespace {

std::mutex g_sinkMutex;
MessageSink g_sink = nullptr;
void* g_sinkUser = nullptr;

int DefaultSink(void*, const char* caption, const char* text, unsigned type) {
  std::fprintf(stderr, "%s: %s\n", caption, text);
  // The log is opened and closed for each message, so no handle is kept between calls.
  if (const char* log = std::getenv("TONALIS_MESSAGE_LOG"); log && *log) {
    if (std::FILE* f = std::fopen(log, "a")) {
      std::fprintf(f, "%s: %s\n", caption, text);
      std::fclose(f);
    }
  }
  // Answer as a user pressing the default button would.
  if ((type & 0xF) == kMbYesNo) return kIdYes;
  return kIdOk;
}

}  // namespace

void SetMessageSink(MessageSink sink, void* user) {
  std::lock_guard<std::mutex> lock(g_sinkMutex);
  g_sink = sink;
  g_sinkUser = user;
}

int ShowMessage(const char* caption, const char* text, unsigned type) {
  MessageSink sink;
  void* user;
  {
    // Both are copied under the lock and called after it, so a sink may itself call ShowMessage or
    // SetMessageSink without deadlock.
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    sink = g_sink;
    user = g_sinkUser;
  }
  if (!caption) caption = "";
  if (!text) text = "";
  return sink ? sink(user, caption, text, type) : DefaultSink(nullptr, caption, text, type);
}

}  // namespace tn
