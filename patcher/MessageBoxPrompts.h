#pragma once
// IPatchPrompts answered by modal message boxes captioned with the
// application's display name. GUI thread only.

#include "patcher/IPatchPrompts.h"

#include <QWidget>

namespace velodar {

class CMessageBoxPrompts : public IPatchPrompts {
public:
    explicit CMessageBoxPrompts(QWidget* parent = nullptr) : m_parent(parent) {}
    void SetParent(QWidget* parent) { m_parent = parent; }
    EAnswer Ask(const std::string& text, EButtons buttons, EPromptIcon icon) override;

private:
    QWidget* m_parent;
};

} // namespace velodar
