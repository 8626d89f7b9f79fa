// The window a browser draws its page into.
#pragma once

class BrowserView {
public:
    BrowserView() = default;
};
