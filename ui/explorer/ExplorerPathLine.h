#pragma once
// The explorer's path line: one line of plain text, a caption and the
// current path. A path too long for the line loses its front (the deepest
// folders stay in sight) and the whole line is the tooltip. The path is the
// peer's text, shown as it stands: no markup, no entities. The tooltip
// breaks a long path into lines.

#include <QLabel>
#include <QFontMetrics>
#include <QString>
#include <QStringList>

namespace velodar {

class CExplorerPathLine : public QLabel {
public:
    explicit CExplorerPathLine(QWidget* parent = nullptr);

    // The line; a text that begins with caption keeps the caption whole
    // when the rest is shortened.
    void SetLine(const QString& text, const QString& caption);
    // The whole line, as given.
    QString FullText() const { return m_text; }
    // The tooltip's lines: none wider than width, broken after a ">" where
    // the line has one, else inside a name.
    static QStringList WrapPathLine(const QString& text, const QFontMetrics& fm, int width);
    static constexpr int kTipWidth = 480;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void Fit();

    QString m_text;
    QString m_caption;
};

} // namespace velodar
