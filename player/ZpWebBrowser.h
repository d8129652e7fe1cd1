#pragma once
// Web pages in the user's web browser, through xdg-open (the first one PATH names): the
// player's own (Help, the logo's home page, the feedback request) and those a world links to.
// http and https addresses and the installed help page open; any other address is refused
// with a warning, and so is one xdg-open could not open. The address reaches xdg-open as its
// one argument, never through a shell.
#include <string>

class ZpWebBrowser {
public:
    // True when xdg-open was started for url; a refusal or a failure is logged.
    static bool open(const std::string& url);
    // What xdg-open is given for url (the address itself, or the help page's path); false
    // when url may not be opened.
    static bool argumentFor(const std::string& url, std::string& argument);
};
