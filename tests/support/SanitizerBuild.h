// Whether this test program was built with a sanitizer. The instrumented web
// process starts and ends markedly slower (and LeakSanitizer scans its heap
// at exit), so the few tests that bound how long the process takes to end
// allow more time there; the bound they check in the normal build is the
// product's.
#pragma once

namespace testsupport {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitizerBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kSanitizerBuild = true;
#else
inline constexpr bool kSanitizerBuild = false;
#endif
#else
inline constexpr bool kSanitizerBuild = false;
#endif

// Extra time a sanitizer build gets for the end of a web process.
inline constexpr int kSanitizerSlackMs = kSanitizerBuild ? 3000 : 0;

} // namespace testsupport
