// The style every window is drawn with: the platform's own, except that a
// standard icon is made the first time it is drawn or measured rather than
// when it is asked for. Qt asks for some at once and may never show them:
// every menu bar makes the icon of its overflow button, which a window
// wide enough for its menus never shows, and making it decodes images.
#pragma once

namespace pmw::forms {

// Sets the style for the whole application; call once, before any window.
void UseWindowStyle();

}  // namespace pmw::forms
