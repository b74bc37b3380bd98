#pragma once
// Small COM helpers of the stand-in runtime: reference counting and QueryInterface for
// objects built on one interface chain and event handler lists with tokens. The owning
// pointer and the [out] strings are the host's own (support/com.h).

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/com.h"
#include "webview2_stubs.h"

namespace zunri_standin {

using zunri::support::ComPtr;
using zunri::support::give_string;
using zunri::support::take_wide_string;

// A COM object over the generated stub of its most derived interface. `Interfaces` are the
// IIDs it answers besides IUnknown: every interface of its chain it wants to be found by.
template <class Stub>
class ComObject : public Stub {
 public:
  ComObject(std::vector<const IID*> interfaces) : interfaces_(std::move(interfaces)) {}
  virtual ~ComObject() = default;
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    bool found = IsEqualIID(iid, IID_IUnknown);
    for (const IID* known : interfaces_) found = found || IsEqualIID(iid, *known);
    if (!found) return E_NOINTERFACE;
    *out = static_cast<Stub*>(this);
    this->AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++count_); }
  ULONG STDMETHODCALLTYPE Release() override {
    const long left = --count_;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

 private:
  std::vector<const IID*> interfaces_;
  long count_ = 1;  // the creator's reference (objects live on one thread: no atomics)
};

// Makes an object whose first reference the caller owns.
template <class T, class... Args>
ComPtr<T> make(Args&&... args) {
  return ComPtr<T>::adopt(new T(std::forward<Args>(args)...));
}

// The handlers of one event, by token. Dispatch runs over a copy, so a handler may add or
// remove handlers (itself included) while the event is raised: the change applies to the next
// raise (a choice: the documentation is silent).
template <class Handler>
class EventList {
 public:
  HRESULT add(Handler* handler, EventRegistrationToken* token) {
    if (!handler || !token) return E_POINTER;
    token->value = ++last_;
    entries_.emplace_back(token->value, ComPtr<Handler>::share(handler));
    return S_OK;
  }
  // An unknown token is ignored with S_OK (a choice: the documentation is silent).
  HRESULT remove(EventRegistrationToken token) {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [&](const auto& entry) { return entry.first == token.value; }),
                   entries_.end());
    return S_OK;
  }
  void clear() { entries_.clear(); }
  size_t size() const { return entries_.size(); }
  template <class Sender, class Args>
  void raise(Sender* sender, Args* args) {
    auto copy = entries_;
    for (auto& entry : copy) entry.second->Invoke(sender, args);
  }

 private:
  std::vector<std::pair<int64_t, ComPtr<Handler>>> entries_;
  int64_t last_ = 0;
};

}  // namespace zunri_standin
