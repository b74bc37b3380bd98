// The host's own COM objects as the engine meets them: the environment options with their
// custom-scheme registrations (QueryInterface, CoTaskMemAlloc'd strings and arrays, references
// handed out) and the lambda-backed handlers.

#include "platform/win32/webview2_options.h"

#include <gtest/gtest.h>

namespace zunri::platform::win32 {
namespace {

// Copies a string that the options allocated with CoTaskMemAlloc, then frees it, so each string
// handed out is released exactly once; a null pointer becomes an empty string.
std::wstring take(LPWSTR text) {
  std::wstring out = text ? text : L"";
  CoTaskMemFree(text);
  return out;
}

TEST(EnvironmentOptions, OfferTheSchemesSecureWithAnAuthorityAndTheirAllowedOrigins) {
  // Two schemes with the same two allowed origins; the loop below expects the registrations back
  // in the order given here.
  auto options = make_environment_options({{"zunri-ipc", {"https://localhost:8443", "zunri://localhost"}},
                                           {"zunri", {"https://localhost:8443", "zunri://localhost"}}});
  auto options4 = options.query<ICoreWebView2EnvironmentOptions4>(IID_ICoreWebView2EnvironmentOptions4);
  ASSERT_TRUE(options4);
  UINT32 count = 0;
  ICoreWebView2CustomSchemeRegistration** registrations = nullptr;
  // The options allocate the pointer array and hand it to the caller; the test frees it after
  // releasing each registration in it.
  ASSERT_EQ(options4->GetCustomSchemeRegistrations(&count, &registrations), S_OK);
  ASSERT_EQ(count, 2u);
  const wchar_t* names[] = {L"zunri-ipc", L"zunri"};
  for (UINT32 i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    ICoreWebView2CustomSchemeRegistration* registration = registrations[i];
    LPWSTR name = nullptr;
    ASSERT_EQ(registration->get_SchemeName(&name), S_OK);
    EXPECT_EQ(take(name), names[i]);
    BOOL secure = FALSE, authority = FALSE;
    registration->get_TreatAsSecure(&secure);
    registration->get_HasAuthorityComponent(&authority);
    EXPECT_TRUE(secure);
    EXPECT_TRUE(authority);
    UINT32 origin_count = 0;
    LPWSTR* origins = nullptr;
    ASSERT_EQ(registration->GetAllowedOrigins(&origin_count, &origins), S_OK);
    ASSERT_EQ(origin_count, 2u);
    EXPECT_EQ(take(origins[0]), L"https://localhost:8443");
    EXPECT_EQ(take(origins[1]), L"zunri://localhost");
    // take has freed each origin string, so only the array itself is left to free here.
    CoTaskMemFree(origins);
    // Handed out with a reference of its own: the engine releases it. One more is still ours.
    EXPECT_EQ(registration->Release(), 1u);
  }
  CoTaskMemFree(registrations);
}

// With no schemes at all, the base options still answer their properties and Options4 still
// reports an empty list.
TEST(EnvironmentOptions, AnswerTheBaseInterfaceAndRefuseOthers) {
  auto options = make_environment_options({});
  LPWSTR version = nullptr;
  ASSERT_EQ(options->get_TargetCompatibleBrowserVersion(&version), S_OK);
  EXPECT_FALSE(take(version).empty());
  LPWSTR arguments = nullptr;
  ASSERT_EQ(options->get_AdditionalBrowserArguments(&arguments), S_OK);
  EXPECT_EQ(take(arguments), L"");
  // Starting from a non-null value shows that a refused QueryInterface clears the out pointer to
  // null.
  void* other = reinterpret_cast<void*>(1);
  EXPECT_EQ(options->QueryInterface(IID_ICoreWebView2EnvironmentOptions2, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  IUnknown* unknown = nullptr;
  ASSERT_EQ(options->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  // IUnknown must give the same pointer as the object itself, because COM compares object identity
  // through IUnknown.
  EXPECT_EQ(static_cast<void*>(unknown), static_cast<void*>(options.get()));
  unknown->Release();
  auto options4 = options.query<ICoreWebView2EnvironmentOptions4>(IID_ICoreWebView2EnvironmentOptions4);
  ASSERT_TRUE(options4);
  // Starting at 7 proves that the call writes the count rather than leaving it as it was.
  UINT32 count = 7;
  ICoreWebView2CustomSchemeRegistration** registrations = nullptr;
  EXPECT_EQ(options4->GetCustomSchemeRegistrations(&count, &registrations), S_OK);
  EXPECT_EQ(count, 0u);
}

TEST(Handler, InvokesItsFunctionAndAnswersOnlyItsOwnInterface) {
  int calls = 0;
  std::wstring seen;
  auto handler = make_handler<ICoreWebView2ExecuteScriptCompletedHandler>(
      IID_ICoreWebView2ExecuteScriptCompletedHandler, [&](HRESULT result, LPCWSTR json) -> HRESULT {
        ++calls;
        seen = json;
        // Invoke passes back whatever the lambda returns, so a failing result would come out as
        // E_FAIL.
        return result == S_OK ? S_OK : E_FAIL;
      });
  EXPECT_EQ(handler->Invoke(S_OK, L"\"abc\""), S_OK);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen, L"\"abc\"");
  void* other = reinterpret_cast<void*>(1);
  EXPECT_EQ(handler->QueryInterface(IID_ICoreWebView2NavigationStartingEventHandler, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  void* same = nullptr;
  ASSERT_EQ(handler->QueryInterface(IID_ICoreWebView2ExecuteScriptCompletedHandler, &same), S_OK);
  EXPECT_EQ(same, static_cast<void*>(handler.get()));
  // The successful query above added one reference, so this release drops the count from 2 back to
  // the 1 that handler still holds.
  EXPECT_EQ(handler->Release(), 1u);
}

}  // namespace
}  // namespace zunri::platform::win32

// wmain takes wide argv, which InitGoogleTest accepts directly.
int wmain(int argc, wchar_t** argv) {
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
