#pragma once
// The links handed over to the program (its command line, a second start,
// a page's link), each acted on once and in the order it came, whatever
// was open when it came. Opening a file link may ask a question, whose box
// runs a nested event loop in which more links arrive: they wait behind the
// links before them and are opened by the run that is under way, once its
// question was answered, each with a question of its own. An answer to one
// link's question (취소 too) answers that link only.
//
// A text that does not parse stays pending without standing in the way of
// the links after it. Window thread only.

#include <cstddef>
#include <deque>
#include <functional>
#include <string>

#include "engine/link/LinkOpener.h"

namespace velodar {

class CHandedOverLinks {
public:
    // Acts on one link text; what came of it.
    using Opener = std::function<ELinkOpen(const std::string& text)>;
    // Whether links can be opened now (logged in).
    using CanOpen = std::function<bool()>;

    void Add(std::string text);
    // Opens every pending link in order while canOpen holds. Each is taken
    // off before it is opened, so it is opened once even when a nested call
    // comes while its question is up; such a call returns at once and the
    // links it came for are opened by this one, after the link in hand.
    void OpenAll(const CanOpen& canOpen, const Opener& open);
    // The login dialog closed without a login: what waited for it goes.
    void Clear() { m_links.clear(); }

    bool Empty() const { return m_links.empty(); }
    std::size_t Size() const { return m_links.size(); }
    const std::deque<std::string>& Pending() const { return m_links; }
    // A run of OpenAll is under way (possibly inside a question's loop).
    bool Opening() const { return m_opening; }

private:
    std::deque<std::string> m_links;
    bool m_opening = false;
};

} // namespace velodar
