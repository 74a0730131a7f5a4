#include "ui/main/HandedOverLinks.h"

#include <utility>

namespace velodar {

void CHandedOverLinks::Add(std::string text) { m_links.push_back(std::move(text)); }

void CHandedOverLinks::OpenAll(const CanOpen& canOpen, const Opener& open) {
    if (m_opening)
        return;
    m_opening = true;
    // Texts that did not parse, in the order they came; they go back ahead
    // of the links not tried yet, which came after them.
    std::deque<std::string> kept;
    while (!m_links.empty() && canOpen()) {
        std::string text = std::move(m_links.front());
        m_links.pop_front();
        if (open(text) == ELinkOpen::NotParsed)
            kept.push_back(std::move(text));
    }
    m_links.insert(m_links.begin(), std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()));
    m_opening = false;
}

} // namespace velodar
