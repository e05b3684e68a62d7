// Loads the RDMUtils shared library by file name, as the framework's module
// loader does, and finds its exports under their undecorated names. This
// program does not link the library, so what it sees is the library's own
// load-time work.
#include <QELUnicodeString.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

TEST(LibraryLoading, ExportsAreFoundByNameAndWork) {
  for (int load = 0; load < 2; ++load) {
    void* library = dlopen(RDMUTILS_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();

    using Marker = int (*)();
    auto marker = reinterpret_cast<Marker>(dlsym(library, "MERIDEL_OMX2_INTERNAL_RDMUtils"));
    ASSERT_NE(marker, nullptr) << dlerror();
    EXPECT_EQ(marker(), 1);
    EXPECT_EQ(marker(), 1);

    void* keys = dlsym(library, "theQELRDMPrivateKeys");
    ASSERT_NE(keys, nullptr) << dlerror();
    // The session key is the object's only member, so it sits at its address.
    const auto* sessionKey = static_cast<const QELUnicodeString*>(keys);
    EXPECT_STREQ(sessionKey->CastToCharPtr(), "DefaultSession");

    EXPECT_EQ(dlclose(library), 0) << dlerror();
    // Unloaded, not merely closed: nothing of it stays mapped.
    EXPECT_EQ(dlopen(RDMUTILS_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr);
  }
}

}  // namespace
