// Walks through RDMUtils: the default session key, the module marker and the
// string services.
#include <RDMUtils.h>

#include <cstdio>

int main() {
  std::printf("module marker: %d\n", MERIDEL_OMX2_INTERNAL_RDMUtils());
  std::printf("default session key: %s\n", theQELRDMPrivateKeys.DefaultSessionKey.CastToCharPtr());

  using Services = QELRDMUnicodeStringServices;
  const QELUnicodeString file("r\xC3\xA9sum\xC3\xA9.tar.gz");
  std::printf("\"%s\" starts with \"r\xC3\xA9s\": %d, ends with \".gz\": %d\n", file.CastToCharPtr(),
              Services::QELUnicodeString_StartsWith(file, "r\xC3\xA9s"),
              Services::QELUnicodeString_EndsWith(file, ".gz"));

  QELUnicodeString stem;
  if (Services::QELUnicodeString_ExtractString(file, ".", stem) == S_OK) {
    std::printf("text before the first \".\": %s\n", stem.CastToCharPtr());
  }
  QELUnicodeString inner;
  if (Services::QELUnicodeString_ExtractString("call(\xF0\x9F\x98\x80)", "(", ")", inner) == S_OK) {
    std::printf("text between \"(\" and \")\": %s (%d UTF-16 units)\n", inner.CastToCharPtr(),
                inner.GetLengthInChar());
  }
  return 0;
}
