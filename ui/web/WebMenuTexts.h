#pragma once
// The web views' own menu (a right click on a page) in Korean. The web
// engine asks for its menu's texts under one context of its own, which the
// toolkit's shipped Korean texts leave out; this translator answers for
// that context alone and leaves every other text to the others.

#include <QTranslator>

namespace velodar {

class CWebMenuTexts : public QTranslator {
public:
    using QTranslator::QTranslator;
    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return false; }
};

} // namespace velodar
