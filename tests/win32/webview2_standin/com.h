#pragma once
// Small COM helpers of the stand-in runtime: reference counting and QueryInterface for
// objects built on one interface chain, owned pointers, event handler lists with tokens, and
// strings handed out with CoTaskMemAlloc as WebView2's [out] strings are.

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "webview2_stubs.h"

namespace zunri_standin {

// An owned reference (AddRef on copy, Release on destruction).
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(T* p) : p_(p) {  // NOLINT: implicit, as a raw pointer converts
    if (p_) p_->AddRef();
  }
  Ref(const Ref& other) : Ref(other.p_) {}
  Ref(Ref&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  Ref& operator=(Ref other) {
    std::swap(p_, other.p_);
    return *this;
  }
  ~Ref() {
    if (p_) p_->Release();
  }
  // Takes over a reference the caller already holds (a new object, an [out] pointer).
  static Ref adopt(T* p) {
    Ref r;
    r.p_ = p;
    return r;
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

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
Ref<T> make(Args&&... args) {
  return Ref<T>::adopt(new T(std::forward<Args>(args)...));
}

// A copy of a UTF-16 text for an [out] LPWSTR (the receiver frees it with CoTaskMemFree).
inline HRESULT hand_out(const std::wstring& text, LPWSTR* out) {
  if (!out) return E_POINTER;
  const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (!*out) return E_OUTOFMEMORY;
  std::copy(text.c_str(), text.c_str() + text.size() + 1, *out);
  return S_OK;
}

// Reads a host-allocated [out] string and frees it.
inline std::wstring take(LPWSTR text) {
  std::wstring copy = text ? std::wstring(text) : std::wstring();
  CoTaskMemFree(text);
  return copy;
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
    entries_.emplace_back(token->value, Ref<Handler>(handler));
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
  std::vector<std::pair<int64_t, Ref<Handler>>> entries_;
  int64_t last_ = 0;
};

}  // namespace zunri_standin
