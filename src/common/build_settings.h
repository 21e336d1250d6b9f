#pragma once
// Build settings: fixed per release build, not user preferences.
#include <QLatin1StringView>

namespace vindrel {

// The maker's website host; update downloads may only come from it.
inline constexpr QLatin1StringView kMakerWebHost{"vindrelplayer.com"};

// The https base of provider pairing links.
inline constexpr QLatin1StringView kAccountPortalBaseUrl{"https://vindrelplayer.com/link"};

} // namespace vindrel
