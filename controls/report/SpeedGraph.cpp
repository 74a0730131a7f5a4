#include "controls/report/SpeedGraph.h"

#include "controls/skin/ProgramFont.h"

#include <QPainter>

namespace velodar {

namespace {

const QColor kBackground(0, 0, 75);
const QColor kGridColor(32, 64, 32);
const QColor kBarTop(0, 255, 255);
const QColor kCaption(255, 255, 255);

} // namespace

CSpeedGraph::CSpeedGraph(QWidget* parent) : QWidget(parent) {
    m_font.setFamilies(ProgramFontFamilies(QStringLiteral("Arial")));
    m_font.setPixelSize(10);
    // The weight the graph was drawn with was the lightest a desktop picks
    // for Arial, whose lightest face is its regular one; asking for "thin"
    // here finds extra-light faces whose 10-pixel strokes fade into the
    // dark blue. The caption is read in the regular face.
    m_font.setWeight(QFont::Normal);
    m_font.setStyleHint(QFont::SansSerif);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

bool CSpeedGraph::Create(const QRect& placement, QWidget* parent) {
    setParent(parent);
    setGeometry(placement);
    raise();
    show();
    m_model.Init(width(), height());
    return true;
}

void CSpeedGraph::SetTitleAndMax(const QString& title, unsigned maxKBps) { m_model.SetTitleAndMax(title, maxKBps); }

void CSpeedGraph::AddValue(unsigned bytesPerSecond) {
    m_model.AddValue(bytesPerSecond);
    update();
}

// The sunken client edge: two pixels on every side.
void CSpeedGraph::DrawEdge(QPainter& p) {
    const QPalette& pal = palette();
    const int w = width();
    const int h = height();
    auto frame = [&](int inset, QColor topLeft, QColor bottomRight) {
        p.fillRect(QRect(inset, inset, w - 2 * inset, 1), topLeft);
        p.fillRect(QRect(inset, inset, 1, h - 2 * inset), topLeft);
        p.fillRect(QRect(inset, h - 1 - inset, w - 2 * inset, 1), bottomRight);
        p.fillRect(QRect(w - 1 - inset, inset, 1, h - 2 * inset), bottomRight);
    };
    frame(0, pal.color(QPalette::Dark), pal.color(QPalette::Light));
    frame(1, pal.color(QPalette::Shadow), pal.color(QPalette::Midlight));
}

void CSpeedGraph::paintEvent(QPaintEvent*) {
    // Qt's backing store composes the picture off screen and shows it in one copy.
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
    DrawEdge(p);
    if (!m_model.IsInitialised())
        return;

    const int e = CSpeedGraphModel::kEdge;
    const int w = m_model.Width();
    const int h = m_model.Height();
    if (m_gradient.isNull() && h > 0) {
        m_gradient = QImage(CSpeedGraphModel::kStep, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < CSpeedGraphModel::kStep; ++x)
                m_gradient.setPixel(x, y, CSpeedGraphModel::GradientColor(y, h));
    }

    p.translate(e, e);
    p.setClipRect(QRect(0, 0, width() - 2 * e, height() - 2 * e));
    p.fillRect(QRect(-e, -e, w, h), kBackground);

    for (int x : m_model.VerticalLines())
        p.fillRect(QRect(x, 0, 1, h), kGridColor);
    for (int y : m_model.HorizontalLines())
        p.fillRect(QRect(0, y, w, 1), kGridColor);
    m_model.AdvancePhase();

    const QBrush gradient(m_gradient);
    const int bottom = m_model.BarBottom();
    for (int i = 0; i < m_model.Count(); ++i) {
        const int bar = m_model.BarHeight(i);
        if (bar <= 0)
            continue;
        const int x = m_model.BarLeft(i);
        const int top = bottom - bar;
        // The pattern starts at the bar's bottom, so a given height has the
        // same colour in every bar.
        p.setBrushOrigin(x, bottom);
        p.fillRect(QRect(x, top, CSpeedGraphModel::kStep, bar), gradient);
        p.fillRect(QRect(x, top, 1, 1), kBarTop);
    }

    p.setFont(m_font);
    const QRect box(6, 9, w, h);
    p.setPen(kBackground);
    p.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_model.Caption());
    p.setPen(kCaption);
    p.drawText(box.translated(-1, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_model.Caption());
}

} // namespace velodar
