// Finding line ends in a buffer many bytes at a time: the reading of short
// lines looks at 64 bytes at once, the copying of runs of lines checks that
// every LF of a block has its CR.
#pragma once

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zem {

// One bit for each LF of the 64 bytes at `from`.
inline unsigned long long lfbits64(const char* from) {
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  auto mask = [&](int at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at));
    return static_cast<unsigned long long>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf))));
  };
  return mask(0) | mask(16) << 16 | mask(32) << 32 | mask(48) << 48;
#else
  unsigned long long m = 0;
  for (int i = 0; i < 64; ++i) m |= static_cast<unsigned long long>(from[i] == '\n') << i;
  return m;
#endif
}

// Whether every LF of the n bytes at p has a CR right before it (the first
// byte is no LF).
inline bool crlfonly(const char* p, std::size_t n) {
  if (n == 0 || p[0] == '\n') return n == 0;
  std::size_t i = 1;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i - 1));
    const __m128i bare = _mm_andnot_si128(_mm_cmpeq_epi8(before, cr), _mm_cmpeq_epi8(v, lf));
    if (_mm_movemask_epi8(bare) != 0) return false;
  }
#endif
  for (; i < n; ++i)
    if (p[i] == '\n' && p[i - 1] != '\r') return false;
  return true;
}

}  // namespace zem
