// LocalPageOrigin: the URL under which pages given as HTML text are shown,
// so that they carry an origin of the product's own web domain. It is
// $ZUMBRA_LOCAL_PAGE_ORIGIN when set and not empty, otherwise
// "http://local.zumbra.example/"; read once, on first use. The value is used
// as it is: it should be an absolute "http" URL whose path is "/", in the
// form the engine reports it (lower-case host, trailing "/"), because the
// in-memory page provider compares request URLs with it whole.
#pragma once

#include <string>

inline constexpr char LOCAL_PAGE_ORIGIN_VARIABLE[] = "ZUMBRA_LOCAL_PAGE_ORIGIN";
inline constexpr char DEFAULT_LOCAL_PAGE_ORIGIN[] = "http://local.zumbra.example/";

const std::string& LocalPageOrigin();
