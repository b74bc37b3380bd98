#pragma once
// Small COM helpers for the web view host (mingw has no WRL): objects of our own, completion
// and event handlers made from lambdas, and the engine's strings as UTF-8; the owning pointer
// and the string hand-over are shared with the stand-in runtime (support/com.h).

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

#include "support/com.h"
#include "support/windows_text.h"

namespace zunri::platform::win32 {

using support::ComPtr;
using support::give_string;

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

// Registers `run` as the handler of one event of `object` through the engine's `add_X` method
// (`&ICoreWebView2::add_NavigationStarting`, ...); the handler interface comes from the method.
// The registration lasts as long as the object: nothing here removes it.
template <typename Object, typename Source, typename HandlerInterface, typename Function>
HRESULT subscribe(Object* object,
                  HRESULT (STDMETHODCALLTYPE Source::*add)(HandlerInterface*, EventRegistrationToken*),
                  const IID& iid, Function run) {
  EventRegistrationToken token{};
  return (object->*add)(make_handler<HandlerInterface>(iid, std::move(run)).get(), &token);
}

// A string the engine handed out ([out] LPWSTR), as UTF-8; frees it.
inline std::string take_string(LPWSTR text) {
  return support::narrow(support::take_wide_string(text));
}

// A string property of an engine object (`object->get_X(&text)`), empty when it fails.
template <typename Object, typename Method>
std::string string_of(Object* object, Method method) {
  LPWSTR text = nullptr;
  if (FAILED((object->*method)(&text))) return {};
  return take_string(text);
}

}  // namespace zunri::platform::win32
