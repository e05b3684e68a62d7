// QELUnicodeString: UTF-16 storage, UTF-8 conversions, search and hashing.
#include "QELUnicodeString.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

constexpr char16_t kReplacement = u'\uFFFD';

bool IsContinuation(unsigned char byte) { return (byte & 0xC0u) == 0x80u; }

// Decodes UTF-8, replacing each maximal invalid subpart with one U+FFFD.
std::u16string DecodeUtf8(const char* text) {
  std::u16string out;
  if (text == nullptr) {
    return out;
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  const std::size_t size = std::strlen(text);
  out.reserve(size);
  std::size_t i = 0;
  while (i < size) {
    const unsigned char lead = bytes[i];
    if (lead < 0x80u) {
      out.push_back(lead);
      ++i;
      continue;
    }
    // Length of the sequence and the range allowed for its second byte,
    // which rules out overlong forms, surrogates and values past U+10FFFF.
    int length = 0;
    unsigned char low = 0x80u;
    unsigned char high = 0xBFu;
    char32_t code = 0;
    if (lead >= 0xC2u && lead <= 0xDFu) {
      length = 2;
      code = lead & 0x1Fu;
    } else if (lead >= 0xE0u && lead <= 0xEFu) {
      length = 3;
      code = lead & 0x0Fu;
      if (lead == 0xE0u) low = 0xA0u;
      if (lead == 0xEDu) high = 0x9Fu;
    } else if (lead >= 0xF0u && lead <= 0xF4u) {
      length = 4;
      code = lead & 0x07u;
      if (lead == 0xF0u) low = 0x90u;
      if (lead == 0xF4u) high = 0x8Fu;
    } else {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    std::size_t next = i + 1;
    bool complete = true;
    for (int k = 1; k < length; ++k, ++next) {
      const unsigned char byte = next < size ? bytes[next] : 0;
      const bool inRange = k == 1 ? (byte >= low && byte <= high) : IsContinuation(byte);
      if (next >= size || !inRange) {
        complete = false;
        break;
      }
      code = (code << 6) | (byte & 0x3Fu);
    }
    i = next;
    if (!complete) {
      out.push_back(kReplacement);
    } else if (code >= 0x10000u) {
      code -= 0x10000u;
      out.push_back(static_cast<char16_t>(0xD800u + (code >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00u + (code & 0x3FFu)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
  }
  return out;
}

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800u && unit <= 0xDBFFu; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00u && unit <= 0xDFFFu; }

void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80u) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800u) {
    out.push_back(static_cast<char>(0xC0u | (code >> 6)));
    out.push_back(static_cast<char>(0x80u | (code & 0x3Fu)));
  } else if (code < 0x10000u) {
    out.push_back(static_cast<char>(0xE0u | (code >> 12)));
    out.push_back(static_cast<char>(0x80u | ((code >> 6) & 0x3Fu)));
    out.push_back(static_cast<char>(0x80u | (code & 0x3Fu)));
  } else {
    out.push_back(static_cast<char>(0xF0u | (code >> 18)));
    out.push_back(static_cast<char>(0x80u | ((code >> 12) & 0x3Fu)));
    out.push_back(static_cast<char>(0x80u | ((code >> 6) & 0x3Fu)));
    out.push_back(static_cast<char>(0x80u | (code & 0x3Fu)));
  }
}

std::string EncodeUtf8(const std::u16string& units) {
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t unit = units[i];
    if (IsHighSurrogate(unit) && i + 1 < units.size() && IsLowSurrogate(units[i + 1])) {
      const char32_t code = 0x10000u + ((unit - 0xD800u) << 10) + (units[i + 1] - 0xDC00u);
      AppendUtf8(out, code);
      ++i;
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      AppendUtf8(out, kReplacement);
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

std::u16string CopyUtf16(const char16_t* text) {
  return text == nullptr ? std::u16string() : std::u16string(text);
}

}  // namespace

QELUnicodeString::QELUnicodeString() noexcept = default;
QELUnicodeString::QELUnicodeString(const char* utf8) : units_(DecodeUtf8(utf8)) {}
QELUnicodeString::QELUnicodeString(const char16_t* utf16) : units_(CopyUtf16(utf16)) {}
QELUnicodeString::QELUnicodeString(std::u16string units) noexcept : units_(std::move(units)) {}
QELUnicodeString::QELUnicodeString(const QELUnicodeString& other) : units_(other.units_) {}
QELUnicodeString::QELUnicodeString(QELUnicodeString&& other) noexcept
    : units_(std::move(other.units_)) {
  other.units_.clear();
  other.ForgetNarrowForm();
}
QELUnicodeString::~QELUnicodeString() = default;

QELUnicodeString& QELUnicodeString::operator=(const QELUnicodeString& other) {
  if (this != &other) {
    units_ = other.units_;
    ForgetNarrowForm();
  }
  return *this;
}

QELUnicodeString& QELUnicodeString::operator=(QELUnicodeString&& other) noexcept {
  if (this != &other) {
    units_ = std::move(other.units_);
    other.units_.clear();
    other.ForgetNarrowForm();
    ForgetNarrowForm();
  }
  return *this;
}

QELUnicodeString& QELUnicodeString::operator=(const char* utf8) {
  units_ = DecodeUtf8(utf8);
  ForgetNarrowForm();
  return *this;
}

int QELUnicodeString::operator==(const QELUnicodeString& other) const noexcept {
  return units_ == other.units_ ? 1 : 0;
}

unsigned int QELUnicodeString::ComputeHashKey() const noexcept {
  // Four code units at a time through a multiply-rotate step, then a final
  // avalanche so that every bit of the result depends on the whole text.
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
  const char16_t* data = units_.data();
  std::size_t remaining = units_.size();
  std::uint64_t hash = remaining * kMultiplier;
  while (remaining >= 4) {
    std::uint64_t word = 0;
    std::memcpy(&word, data, sizeof word);
    hash = ((hash << 5) | (hash >> 59)) ^ word;
    hash *= kMultiplier;
    data += 4;
    remaining -= 4;
  }
  if (remaining > 0) {
    std::uint64_t word = 0;
    std::memcpy(&word, data, remaining * sizeof(char16_t));
    hash = ((hash << 5) | (hash >> 59)) ^ word;
    hash *= kMultiplier;
  }
  hash ^= hash >> 32;
  hash *= 0xD6E8FEB86659FD93ull;
  hash ^= hash >> 32;
  return static_cast<unsigned int>(hash);
}

const char* QELUnicodeString::CastToCharPtr() const {
  if (!narrow_) {
    narrow_ = std::make_unique<std::string>(EncodeUtf8(units_));
  }
  return narrow_->c_str();
}

int QELUnicodeString::GetLengthInChar() const noexcept { return static_cast<int>(units_.size()); }

int QELUnicodeString::SearchSubString(const QELUnicodeString& text, int start,
                                      QELSearchMode mode) const noexcept {
  const int length = GetLengthInChar();
  if (start < 0 || start > length) {
    return -1;
  }
  std::size_t found = std::u16string::npos;
  if (mode == QELSearchForward) {
    found = units_.find(text.units_, static_cast<std::size_t>(start));
  } else if (mode == QELSearchBackward) {
    found = units_.rfind(text.units_);
    if (found != std::u16string::npos && found < static_cast<std::size_t>(start)) {
      found = std::u16string::npos;
    }
  }
  return found == std::u16string::npos ? -1 : static_cast<int>(found);
}

QELUnicodeString QELUnicodeString::SubString(int start, int count) const {
  const long long length = GetLengthInChar();
  const long long begin = std::clamp<long long>(start, 0, length);
  const long long end = std::clamp<long long>(static_cast<long long>(start) + count, begin, length);
  return QELUnicodeString(units_.substr(static_cast<std::size_t>(begin),
                                        static_cast<std::size_t>(end - begin)));
}
