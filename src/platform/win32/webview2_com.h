#pragma once
// Small COM helpers for the web view host (mingw has no WRL): an owning interface pointer,
// completion and event handlers made from lambdas, and the engine's string conventions.

// clang-format off
#include <windows.h>  // first: the others build on it
#include <objbase.h>
// clang-format on

#include <WebView2.h>

#include <array>
#include <atomic>
#include <functional>
#include <string>
#include <tuple>
#include <utility>

#include "support/windows_text.h"

namespace zunri::platform::win32 {

// Holds one reference.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  // Takes over a reference the caller owns.
  static ComPtr adopt(T* p) {
    ComPtr out;
    out.p_ = p;
    return out;
  }
  // Adds a reference of its own.
  static ComPtr share(T* p) {
    if (p) p->AddRef();
    return adopt(p);
  }
  ComPtr(const ComPtr& other) : p_(other.p_) {
    if (p_) p_->AddRef();
  }
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~ComPtr() { reset(); }
  void reset() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For [out] parameters: releases what it held first.
  T** put() {
    reset();
    return &p_;
  }
  // Another interface of the same object, or empty when it has none (an older engine).
  template <typename U>
  ComPtr<U> query(const IID& iid) const {
    ComPtr<U> out;
    if (p_ && FAILED(p_->QueryInterface(iid, reinterpret_cast<void**>(out.put())))) out.reset();
    return out;
  }

 private:
  T* p_ = nullptr;
};

// COM objects end through their own Release, never by a delete through the interface: the
// interfaces' destructors need not be virtual.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// Reference counting and QueryInterface for an object of our own that implements
// `Interfaces` (their IIDs given in the same order; IUnknown is the first one's).
template <typename... Interfaces>
class ComObject : public Interfaces... {
 public:
  explicit ComObject(std::array<const IID*, sizeof...(Interfaces)> iids) : iids_(iids) {}
  virtual ~ComObject() = default;
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = IsEqualIID(iid, IID_IUnknown) ? interface_at<0>()
                                         : find(iid, std::index_sequence_for<Interfaces...>{});
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }

 private:
  template <size_t I>
  void* interface_at() {
    return static_cast<std::tuple_element_t<I, std::tuple<Interfaces...>>*>(this);
  }
  template <size_t... I>
  void* find(REFIID iid, std::index_sequence<I...>) {
    void* found = nullptr;
    ((found = (!found && IsEqualIID(iid, *iids_[I])) ? interface_at<I>() : found), ...);
    return found;
  }

  std::array<const IID*, sizeof...(Interfaces)> iids_;
  std::atomic<ULONG> references_{1};
};

// A handler (one `Invoke` method) that calls a function.
template <typename Interface, typename Method = decltype(&Interface::Invoke)>
class Handler;
template <typename Interface, typename Class, typename... Args>
class Handler<Interface, HRESULT (STDMETHODCALLTYPE Class::*)(Args...)> final : public ComObject<Interface> {
 public:
  Handler(const IID& iid, std::function<HRESULT(Args...)> run)
      : ComObject<Interface>({&iid}), run_(std::move(run)) {}
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return run_ ? run_(args...) : S_OK; }

 private:
  std::function<HRESULT(Args...)> run_;
};

#pragma GCC diagnostic pop

// A new handler with one reference, owned by the returned pointer.
template <typename Interface, typename Function>
ComPtr<Interface> make_handler(const IID& iid, Function run) {
  return ComPtr<Interface>::adopt(new Handler<Interface>(iid, std::move(run)));
}

// A string the engine handed out ([out] LPWSTR), as UTF-8; frees it.
inline std::string take_string(LPWSTR text) {
  std::string out = text ? support::narrow(text) : std::string();
  if (text) CoTaskMemFree(text);
  return out;
}

// A string property of an engine object (`object->get_X(&text)`), empty when it fails.
template <typename Object, typename Method>
std::string string_of(Object* object, Method method) {
  LPWSTR text = nullptr;
  if (FAILED((object->*method)(&text))) return {};
  return take_string(text);
}

// A string we hand out: the receiver frees it with CoTaskMemFree.
inline HRESULT give_string(const std::wstring& text, LPWSTR* out) {
  if (!out) return E_POINTER;
  const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (!copy) {
    *out = nullptr;
    return E_OUTOFMEMORY;
  }
  std::copy(text.c_str(), text.c_str() + text.size() + 1, copy);
  *out = copy;
  return S_OK;
}

}  // namespace zunri::platform::win32
