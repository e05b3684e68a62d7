// Loads RDMUtils.dll by file name, as the framework's module loader does, and
// finds its exports under their undecorated names. This program does not link
// the DLL, so what it sees is the DLL's own load-time work; Windows finds the
// DLL beside the program.
#include <QELUnicodeString.h>

#include <gtest/gtest.h>

#include <windows.h>

namespace {

TEST(LibraryLoading, ExportsAreFoundByNameAndWork) {
  for (int load = 0; load < 2; ++load) {
    HMODULE library = LoadLibraryW(RDMUTILS_LIBRARY_NAME);
    ASSERT_NE(library, nullptr) << "LoadLibraryW failed with error " << GetLastError();

    // GetProcAddress hands every export back as a FARPROC, whatever it is.
    using Marker = int (*)();
    auto marker = reinterpret_cast<Marker>(
        reinterpret_cast<void*>(GetProcAddress(library, "MERIDEL_OMX2_INTERNAL_RDMUtils")));
    ASSERT_NE(marker, nullptr) << "error " << GetLastError();
    EXPECT_EQ(marker(), 1);
    EXPECT_EQ(marker(), 1);

    const auto keys = reinterpret_cast<void*>(GetProcAddress(library, "theQELRDMPrivateKeys"));
    ASSERT_NE(keys, nullptr) << "error " << GetLastError();
    // The session key is the object's only member, so it sits at its address.
    const auto* sessionKey = static_cast<const QELUnicodeString*>(keys);
    EXPECT_STREQ(sessionKey->CastToCharPtr(), "DefaultSession");

    EXPECT_NE(FreeLibrary(library), 0) << "error " << GetLastError();
    // Nothing else holds the DLL, so the next round loads it afresh.
    EXPECT_EQ(GetModuleHandleW(RDMUTILS_LIBRARY_NAME), nullptr);
  }
}

}  // namespace
