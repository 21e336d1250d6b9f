#pragma once
// Build settings: fixed per release build, not user preferences.
#include <QLatin1StringView>

namespace vindrel {

// The maker's website host; update downloads may only come from it. Written once, here.
#define VINDREL_MAKER_WEB_HOST "vindrelplayer.com"
inline constexpr QLatin1StringView kMakerWebHost{VINDREL_MAKER_WEB_HOST};

// The https base of provider pairing links.
inline constexpr QLatin1StringView kAccountPortalBaseUrl{"https://vindrelplayer.com/link"};

} // namespace vindrel
