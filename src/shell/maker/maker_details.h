#pragma once
// Who publishes the application, as the legal texts name it. Set for release
// builds; an empty value is left out of the texts.
#include <QLatin1StringView>

namespace vindrel::shell {

inline constexpr QLatin1StringView kMakerName{"Corvatek"};
inline constexpr QLatin1StringView kMakerTaxId{""};
inline constexpr QLatin1StringView kMakerAddress{""};

} // namespace vindrel::shell
