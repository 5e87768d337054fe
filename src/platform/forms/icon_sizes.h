// The sizes at which the program's icons are drawn (at build time) and
// worn by its windows.
#pragma once

namespace pmw::forms {

inline constexpr int kIconSizes[] = {16, 24, 32, 48, 64};

}  // namespace pmw::forms
