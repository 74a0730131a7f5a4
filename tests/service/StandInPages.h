#pragma once
// The stand-in's own web pages, for a person running the program against
// it: a small Korean home page and the login form's result page, so the
// program's first screen shows a working service rather than "not found".
// Only the stand-in program serves them; a test's web host serves what the
// test put there and nothing else.

#include <filesystem>

namespace velodar::testservice {

class HttpHost;

// Adds the pages to the host's routes: the home page at "/" and
// "/home.php" (any query), the login result at "/loginProc.php" (a POST;
// anything else gets the home page). A file of the host's folder at one of
// the last two paths wins over the page.
void AddStandInPages(HttpHost& host, const std::filesystem::path& folder);

} // namespace velodar::testservice
