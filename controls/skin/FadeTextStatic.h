#pragma once
// Label that draws its text in a framed box (optionally with a second,
// 49-pixel box on the left) and fades the text in, from the box colour to
// the text colour, each time the text is set.
// Window thread only.

#include "controls/skin/FontSpec.h"

#include <QColor>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <memory>

namespace velodar {

class CFadeTextStatic : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLeftBoxWidth = 49;
    static constexpr int kLeftTextWidth = 50;

    explicit CFadeTextStatic(QWidget* parent = nullptr);
    ~CFadeTextStatic() override;

    // Restarts the fade: fadeSteps steps of 10 ms. resetColours returns to
    // the box RGB(210,210,210) and text RGB(0,0,60). A non-empty font text
    // names the face of that text's font; empty keeps the font.
    void SetText(const QString& mainText, const QString& leftText, int fadeSteps, bool resetColours,
                 const QString& leftFont = {}, const QString& mainFont = {});

    // Set before SetText; they apply from the next paint.
    void SetBoxColour(const QColor& c) { m_boxColour = c; }
    void SetMainColour(const QColor& c) { m_mainColour = c; }
    void SetLeftColour(const QColor& c) { m_leftColour = c; }
    void SetFrame(bool frame) { m_frame = frame; }
    // 0 left, 1 centre (the default), 2 right.
    void SetMainTextFormat(int format) { m_mainFormat = format; }

    QString MainText() const { return m_mainText; }
    QString LeftText() const { return m_leftText; }
    bool IsFading() const { return m_timer.isActive(); }
    // Text colours at this moment of the fade.
    QColor CurrentMainColour() const;
    QColor CurrentLeftColour() const;

protected:
    // Milliseconds of a steady clock; tests replace it.
    virtual std::uint64_t TickCount() const;
    void paintEvent(QPaintEvent* e) override;

private:
    void OnTimer();
    std::uint32_t Elapsed() const;

    QString m_mainText;
    QString m_leftText;
    std::unique_ptr<CFontSpec> m_mainFont;
    std::unique_ptr<CFontSpec> m_leftFont;
    QColor m_mainColour = QColor(0, 0, 60);
    QColor m_leftColour = QColor(0, 0, 60);
    QColor m_boxColour = QColor(210, 210, 210);
    bool m_frame = true;
    int m_mainFormat = 1;
    std::uint32_t m_fadeSteps = 0;
    std::uint64_t m_start = 0;
    QTimer m_timer;
};

} // namespace velodar
