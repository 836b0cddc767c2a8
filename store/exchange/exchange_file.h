// The exchange file: the current bitmap, its name and the caller's own data in one file,
// little-endian, behind a 52-byte header.
#pragma once

#include <win/windef.h>

#include <cstddef>

namespace zorbel {

struct ExchangeHeader {
  WCHAR magic[5];  // "KIVF" and a zero unit
  WORD reserved1;
  DWORD header_size;  // written as 52, never read back
  WCHAR owner_code[5];
  WORD reserved2;
  DWORD data_length;
  DWORD data_offset;
  DWORD name_length;  // bytes, with the terminating zero unit
  DWORD name_offset;
  DWORD bitmap_length;
  DWORD bitmap_offset;
};

static_assert(sizeof(ExchangeHeader) == 52, "the exchange header is 52 bytes");
static_assert(offsetof(ExchangeHeader, header_size) == 12);
static_assert(offsetof(ExchangeHeader, owner_code) == 16);
static_assert(offsetof(ExchangeHeader, data_length) == 28);
static_assert(offsetof(ExchangeHeader, name_length) == 36);
static_assert(offsetof(ExchangeHeader, bitmap_offset) == 48);

}  // namespace zorbel
