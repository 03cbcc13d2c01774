#pragma once
// Calling an export through the type its public header declares. A row of
// the command table names its export with TN_TONALIS_EXPORT(Name) or
// TN_SONBAY_EXPORT(Name): the export's declared type becomes the caller, so
// the compiler checks every argument of every call, and a name that is not
// declared does not compile.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "tonalis/sonbay.h"
#include "tonalis/tonalis.h"

namespace host {

enum class E_Library { kTonalis, kSonbay };

// What a call gets: the positional arguments in order (a path or text, or a
// number), and the records the host passes to Sonbay.
struct S_Value {
  std::string text;
  int number = 0;
};
struct S_CallContext {
  std::vector<S_Value> values;
  S_HostWindow* window = nullptr;
  I_PrjStatResInfo* record = nullptr;
  S_TSOConvertParam* tsoParam = nullptr;
};

// How each parameter type is filled; the code letter spells the export's
// signature: 'p' path or text and 'n' number (both from the command line),
// 'W' the window, 'R' the record, 'T' the IO-control parameter record.
template <class T>
struct T_Param;
template <>
struct T_Param<const char*> {
  static constexpr char kCode = 'p';
  static const char* Take(const S_CallContext& c, size_t i) { return c.values[i].text.c_str(); }
};
template <>
struct T_Param<int> {
  static constexpr char kCode = 'n';
  static int Take(const S_CallContext& c, size_t i) { return c.values[i].number; }
};
template <>
struct T_Param<S_HostWindow*> {
  static constexpr char kCode = 'W';
  static S_HostWindow* Take(const S_CallContext& c, size_t) { return c.window; }
};
template <>
struct T_Param<I_PrjStatResInfo*> {
  static constexpr char kCode = 'R';
  static I_PrjStatResInfo* Take(const S_CallContext& c, size_t) { return c.record; }
};
template <>
struct T_Param<S_TSOConvertParam*> {
  static constexpr char kCode = 'T';
  static S_TSOConvertParam* Take(const S_CallContext& c, size_t) { return c.tsoParam; }
};

constexpr bool IsPositional(char code) { return code == 'p' || code == 'n'; }

struct S_Export {
  E_Library library;
  const char* name;
  const char* signature;  // one code letter per parameter
  size_t positionalCount;
  int (*call)(void* function, const S_CallContext& context);
};

template <class F>
struct T_Export;
template <class... A>
struct T_Export<int (*)(A...)> {
  using Function = int (*)(A...);
  static constexpr char kSignature[] = {T_Param<A>::kCode..., '\0'};

  // Parameter k takes the positional value whose index is the number of
  // positional parameters before it.
  static constexpr size_t PositionalIndex(size_t k) {
    size_t n = 0;
    for (size_t i = 0; i < k; ++i) n += IsPositional(kSignature[i]) ? 1 : 0;
    return n;
  }
  static constexpr size_t kPositionalCount = PositionalIndex(sizeof...(A));

  template <size_t... K>
  static int Invoke(Function f, const S_CallContext& c, std::index_sequence<K...>) {
    return f(T_Param<A>::Take(c, PositionalIndex(K))...);
  }
  // The function comes from dlsym by the export's name: this is the one
  // place where it takes its declared type.
  static int Call(void* function, const S_CallContext& c) {
    if (c.values.size() != kPositionalCount) return 0;
    return Invoke(reinterpret_cast<Function>(function), c, std::index_sequence_for<A...>{});
  }
};

template <class F>
constexpr S_Export MakeExport(E_Library library, const char* name) {
  return S_Export{library, name, T_Export<F>::kSignature, T_Export<F>::kPositionalCount, &T_Export<F>::Call};
}

}  // namespace host

#define TN_TONALIS_EXPORT(name) ::host::MakeExport<decltype(&::name)>(::host::E_Library::kTonalis, #name)
#define TN_SONBAY_EXPORT(name) ::host::MakeExport<decltype(&::name)>(::host::E_Library::kSonbay, #name)
