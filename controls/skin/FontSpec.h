#pragma once
// A font made from a face name with fixed defaults (16 pixels high, normal
// weight, no italic, underline or strike-out, a proportional serif fallback,
// proof quality) and a colour, black by default. Window thread (QFont).

#include <QColor>
#include <QFont>
#include <QString>

namespace velodar {

class CFontSpec {
public:
    static constexpr int kMaxFaceLength = 31;

    explicit CFontSpec(const QString& face);
    virtual ~CFontSpec();

    QString Face() const { return m_face; }
    int Height() const { return m_height; }
    int Weight() const { return m_weight; }
    QColor Colour() const { return m_colour; }
    void SetColour(const QColor& colour) { m_colour = colour; }
    QFont Font() const { return m_font; }

private:
    QString m_face;
    int m_height = 16;
    int m_weight = 400;
    QColor m_colour = Qt::black;
    QFont m_font;
};

} // namespace velodar
