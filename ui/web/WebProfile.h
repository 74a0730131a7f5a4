#pragma once
// The one web profile of the service's pages (home page, web popup, web
// page window, advertising window): stored in the program folder, so the
// web site's login cookie set on the home page reaches the board and point
// pages of the other windows, and kept between runs like a desktop
// browser's. Certificate errors are never accepted (CServicePage).
// Window thread only.

class QWebEngineProfile;

namespace velodar {

// Makes the program's link scheme known to the web engine, so a navigation
// on it reaches the page's navigation check (which refuses it) instead of
// the desktop's handler of unknown schemes; and the scheme the pages'
// script boxes ask on (CWebScriptBox). Must run before the first web
// profile of the process exists; ServiceWebProfile calls it. Idempotent.
void RegisterProgramScheme();

// The program's scheme on a profile: a navigation on it reaches the page's
// navigation check, and anything loaded from it fails. A profile without
// this drops a click that the program's link script turns into such a
// navigation before any check sees it, as soon as the scheme is known to
// the web engine. Registers the scheme first (which works only before the
// first profile of the process).
void RefuseProgramScheme(QWebEngineProfile* profile);

// Created on first use, with the application as parent.
QWebEngineProfile* ServiceWebProfile();

} // namespace velodar
