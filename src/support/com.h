#pragma once
// The COM conventions both sides of the WebView2 boundary keep (the shell's host and the test's
// stand-in runtime): an owning interface pointer, and the [out] strings one side hands out
// with CoTaskMemAlloc and the other takes back and frees. Windows only; mingw has no WRL.

// clang-format off
#include <windows.h>  // first: the others build on it
#include <objbase.h>
// clang-format on

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>

namespace zunri::support {

// Holds one reference.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  // Takes over a reference the caller owns (a new object, an [out] pointer).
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

// A string handed out through an [out] LPWSTR: the receiver frees it with CoTaskMemFree.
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

// A string the other side handed out ([out] LPWSTR, possibly null), taken back and freed.
inline std::wstring take_wide_string(LPWSTR text) {
  std::wstring copy = text ? std::wstring(text) : std::wstring();
  if (text) CoTaskMemFree(text);
  return copy;
}

}  // namespace zunri::support
