#pragma once
// The named character entities of HTML 4, which guides written by web tools use without
// declaring them ("&nbsp;", "&eacute;", "&mdash;").
#include <optional>
#include <string_view>

namespace vindrel::catalog {

// The character an HTML entity name (without "&" and ";", exact case) stands for.
std::optional<char32_t> htmlEntityCharacter(std::string_view name);

} // namespace vindrel::catalog
