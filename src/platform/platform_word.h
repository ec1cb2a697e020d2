// The platform word of this build, in the banner and in the tear line of
// every letter.  The build chooses it (GRIMTOK_PLATFORM_WINDOWS,
// GRIMTOK_PLATFORM_OS2, or the host build's LINUX).  The banner line keeps
// 45 characters and its right edge whatever the word.
#pragma once

#include "platform/cp866.h"

#if defined(GRIMTOK_PLATFORM_WINDOWS)
inline constexpr const auto& BannerVersionLine = "                       (WINDOWS ВЕРСИЯ 1.01) "_cp;
inline constexpr const auto& TearAndOriginText = "--- Grimtok/WINDOWS v.1.01\r * Origin: NETMAIL ("_cp;
inline constexpr const auto& VersionLine = "grimtok 1.01 (WINDOWS)"_cp;
#elif defined(GRIMTOK_PLATFORM_OS2)
inline constexpr const auto& BannerVersionLine = "                           (OS2 ВЕРСИЯ 1.01) "_cp;
inline constexpr const auto& TearAndOriginText = "--- Grimtok/OS2 v.1.01\r * Origin: NETMAIL ("_cp;
inline constexpr const auto& VersionLine = "grimtok 1.01 (OS2)"_cp;
#else
inline constexpr const auto& BannerVersionLine = "                         (LINUX ВЕРСИЯ 1.01) "_cp;
inline constexpr const auto& TearAndOriginText = "--- Grimtok/LINUX v.1.01\r * Origin: NETMAIL ("_cp;
inline constexpr const auto& VersionLine = "grimtok 1.01 (LINUX)"_cp;
#endif

static_assert(BannerVersionLine.len == 45, "the banner's version line is 45 characters wide");
