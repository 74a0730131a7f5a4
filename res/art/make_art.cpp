// Draws the program's own pictures from the descriptions in res/art/*.txt.
//
//     velodar_make_art <art folder> <images folder>
//
// Every description line names one picture and says its size and look
// (format in README.md). The labels are set in NanumGothic, so the Korean
// captions of the buttons are drawn into the pictures. All lines are read and
// checked first; a line the tool cannot read stops it with the file and line
// number and nothing is written. Only described files are written.

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextStream>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// ---------------------------------------------------------------- description

struct Picture {
    // Checked to hold no '/' and to not start with '.', so the joined path names a file directly
    // in the images folder; the suffix also picks the writer.
    QString file;     // plain file name in the images folder
    // Set before parsing, so both parse errors and write errors can name the line they come from.
    QString where;    // "skin.txt:12" for messages
    // Width and height are 1..2000 once parsed; DrawLooks3 gives each look a third of the width.
    int width = 0;
    int height = 0;
    // Write uses this to pick the drawing; "face", and any kind without a branch of its own there,
    // goes to DrawFace.
    QString kind = QStringLiteral("face");
    // HeaderLook uses this for page, note and tool; a state other than hover, pressed or disabled
    // draws the normal look.
    QString state = QStringLiteral("normal");
    // For "rowicons" this is not passed to Glyph: "directions" draws the arrows, and any other
    // value draws the five state pictures.
    QString glyph;
    QString label;
    QString label2;   // second line (tagline) of the header and the splash
    // Also the accent colour of an icon's glyph, and the top colour when bg2 makes a gradient.
    QColor bg{0xd4, 0xd0, 0xc8};
    // When set, fills become a vertical gradient from bg at the top to bg2 at the bottom.
    std::optional<QColor> bg2;
    // A one-pixel frame for faces; for popups it is also the colour of the title band and its
    // edge.
    std::optional<QColor> border;
    QString bevel = QStringLiteral("none");
    QColor fg{0, 0, 0};
    bool fgSet = false;
    double font = 0;  // label size in pixels; 0 picks one that fits
    bool bold = false;
    // Pixels the label moves right and down; the pressed third of looks3 adds one to it.
    int shift = 0;
    // Above zero, DrawFace draws an antialiased rounded rectangle and skips the bevel.
    int radius = 0;
};

// Write has a branch for each kind here except "face", which shares the DrawFace fallback.
const std::set<QString> kKinds = {"face", "page", "note", "tool", "header", "filler",
                                  "splash", "icon", "strip", "anim", "popup", "rowicons", "looks3"};
const std::set<QString> kStates = {"normal", "pressed", "hover", "disabled"};
// Glyph draws each of these names except "directions" and "states", which only DrawRowIcons reads.
const std::set<QString> kGlyphs = {"home",  "list",   "search",   "explore", "transfer", "server",
                                   "note",  "app",    "tray",     "disk",    "upload",   "download",
                                   "visit", "history", "deny", "directions", "states", "noteread"};

// Splits a line into blank-separated fields; a double-quoted part keeps its
// blanks ("label=\"서버 리스트\"" is one field). nullopt on an open quote.
std::optional<QStringList> SplitFields(const QString& line) {
    QStringList fields;
    QString cur;
    bool inQuote = false, any = false;
    for (const QChar c : line) {
        // The quote character itself is dropped but still marks the field as present, so a bare
        // pair of quotes gives an empty field and not nothing.
        if (c == u'"') {
            inQuote = !inQuote;
            any = true;
        } else if (!inQuote && (c == u' ' || c == u'\t')) {
            if (any)
                fields << cur;
            cur.clear();
            any = false;
        } else {
            cur += c;
            any = true;
        }
    }
    if (inQuote)
        return std::nullopt;
    if (any)
        fields << cur;
    return fields;
}

bool ParseColour(const QString& text, QColor& out) {
    // Only the seven-character form with a leading '#' is taken; e.g. "#1d4b87" gives red 0x1d,
    // green 0x4b and blue 0x87.
    if (text.size() != 7 || text[0] != u'#')
        return false;
    bool ok = false;
    // Parsing with base 16 fails on a non-hex digit, so a value such as "#12345g" is refused.
    const uint v = text.mid(1).toUInt(&ok, 16);
    if (!ok)
        return false;
    out = QColor((v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff);
    return true;
}

// One description line into a picture; the error text on failure.
QString ParseLine(const QString& line, Picture& p) {
    const auto fields = SplitFields(line);
    if (!fields)
        return QStringLiteral("unbalanced double quote");
    if (fields->size() < 2)
        return QStringLiteral("expected <file> <width>x<height>");
    // Stored before it is checked, so the error texts can quote it.
    p.file = (*fields)[0];
    if (p.file.contains(u'/') || p.file.startsWith(u'.'))
        return QStringLiteral("file name must be a plain name: ") + p.file;
    const QString ext = QFileInfo(p.file).suffix().toLower();
    if (ext != "png" && ext != "jpg" && ext != "gif")
        return QStringLiteral("file must end in .png, .jpg or .gif: ") + p.file;
    // "48x20" gives two parts; "48x20x1" gives three, which leaves okW false and is reported as a
    // bad size.
    const QStringList size = (*fields)[1].split(u'x');
    bool okW = false, okH = false;
    if (size.size() == 2) {
        p.width = size[0].toInt(&okW);
        p.height = size[1].toInt(&okH);
    }
    if (!okW || !okH || p.width < 1 || p.height < 1 || p.width > 2000 || p.height > 2000)
        return QStringLiteral("bad size: ") + (*fields)[1];
    for (int i = 2; i < fields->size(); ++i) {
        const QString& f = (*fields)[i];
        const qsizetype eq = f.indexOf(u'=');
        // Rejects both a field with no '=' and one with an empty key such as "=red".
        if (eq <= 0)
            return QStringLiteral("expected key=value: ") + f;
        // The value keeps any later '=' signs, because the split is made at the first one.
        const QString key = f.left(eq), value = f.mid(eq + 1);
        bool ok = true;
        // A key given twice keeps its last value, because each field simply overwrites the field
        // before it.
        if (key == "kind") {
            p.kind = value;
            ok = kKinds.count(value) != 0;
        } else if (key == "state") {
            p.state = value;
            ok = kStates.count(value) != 0;
        } else if (key == "glyph") {
            p.glyph = value;
            ok = kGlyphs.count(value) != 0;
        } else if (key == "label") {
            p.label = value;
        } else if (key == "label2") {
            p.label2 = value;
        } else if (key == "bg") {
            ok = ParseColour(value, p.bg);
        } else if (key == "bg2") {
            QColor c;
            ok = ParseColour(value, c);
            // Set even when parsing fails, but a failure returns an error just below, and the
            // picture is then dropped.
            p.bg2 = c;
        } else if (key == "border") {
            QColor c;
            ok = ParseColour(value, c);
            p.border = c;
        } else if (key == "fg") {
            ok = ParseColour(value, p.fg);
            p.fgSet = true;
        } else if (key == "bevel") {
            p.bevel = value;
            ok = value == "none" || value == "raised" || value == "sunken";
        } else if (key == "font") {
            // Zero stays allowed; it means the label size is chosen to fit.
            p.font = value.toDouble(&ok);
            ok = ok && p.font >= 0 && p.font <= 200;
        } else if (key == "bold") {
            p.bold = value == "1";
            ok = value == "0" || value == "1";
        } else if (key == "shift") {
            // Any integer is taken here, negative ones included, and it moves the label up and
            // left.
            p.shift = value.toInt(&ok);
        } else if (key == "radius") {
            p.radius = value.toInt(&ok);
            ok = ok && p.radius >= 0;
        } else {
            return QStringLiteral("unknown key: ") + key;
        }
        if (!ok)
            return QStringLiteral("bad value for ") + key + QStringLiteral(": ") + value;
    }
    // Extension and kind must agree both ways: a .gif of another kind is refused, and so is an
    // animation saved as .png or .jpg.
    if ((ext == "gif") != (p.kind == "anim"))
        return QStringLiteral("an animation is written as .gif, and only an animation");
    // These kinds draw a glyph as their main content, so one must be named.
    if ((p.kind == "icon" || p.kind == "page" || p.kind == "note") && p.glyph.isEmpty())
        return QStringLiteral("this kind needs a glyph");
    // An empty text means success; main tests it with isEmpty.
    return {};
}

// ---------------------------------------------------------------- drawing aids

QString g_family;

QFont UiFont(double px, bool bold) {
    QFont f(g_family);
    // Rounded to whole pixels and never below 1; e.g. 11.5 gives 12 and 0.3 gives 1.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(px))));
    f.setBold(bold);
    f.setStyleStrategy(QFont::PreferAntialias);
    f.setHintingPreference(QFont::PreferVerticalHinting);
    return f;
}

// The largest font not above want pixels that fits the text into maxWidth.
QFont FittingFont(const QString& text, double want, bool bold, double maxWidth) {
    // Steps down half a pixel at a time. Because UiFont rounds, 12 and 11.5 both try 12 px. Text
    // that fits at no size above 7 gets 7 px even when still too wide, and a wish at or below 7
    // also gives 7.
    for (double px = want; px > 7; px -= 0.5) {
        const QFont f = UiFont(px, bold);
        if (QFontMetricsF(f).horizontalAdvance(text) <= maxWidth)
            return f;
    }
    return UiFont(7, bold);
}

void Label(QPainter& p, const QRectF& r, const QString& text, const QFont& font, const QColor& colour,
           int shadowAlpha, Qt::Alignment align = Qt::AlignCenter) {
    p.setFont(font);
    // The shadow is drawn first and one pixel lower, so the text in its own colour lands on top of
    // it.
    if (shadowAlpha > 0) {
        p.setPen(QColor(0, 0, 0, shadowAlpha));
        // TextSingleLine keeps a line break in the text from making a second line.
        p.drawText(r.translated(0, 1), align | Qt::TextSingleLine, text);
    }
    p.setPen(colour);
    p.drawText(r, align | Qt::TextSingleLine, text);
}

QLinearGradient Vertical(const QRectF& r, const QColor& top, const QColor& bottom) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    return g;
}

QColor Alpha(QColor c, int a) {
    // Takes the colour by value, so the caller's colour keeps its own alpha.
    c.setAlpha(a);
    return c;
}

// The header's blue, top to bottom; the buttons and the animation that sit
// on it are drawn to match.
const QColor kHeadTop(0x16, 0x3c, 0x6e);
const QColor kHeadMid(0x22, 0x55, 0x96);
const QColor kHeadBottom(0x2f, 0x6a, 0xb2);
const QColor kInk(0x1d, 0x4b, 0x87);     // dark blue text on light faces
const QColor kHoverText(0xff, 0xf0, 0xa8);

void HeaderBand(QPainter& p, const QRectF& r) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, kHeadTop);
    // The middle stop sits at 55% of the height, so the darker upper part is a little taller than
    // the lower.
    g.setColorAt(0.55, kHeadMid);
    g.setColorAt(1, kHeadBottom);
    p.fillRect(r, g);
    // A soft sheen over the upper half and a light line along the bottom.
    QLinearGradient sheen(r.topLeft(), QPointF(r.left(), r.top() + r.height() * 0.5));
    sheen.setColorAt(0, QColor(255, 255, 255, 28));
    sheen.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(QRectF(r.left(), r.top(), r.width(), r.height() * 0.5), sheen);
    // For a band of height 60 at top 0, bottom() is 60, so the light line fills row 58 and the
    // dark line row 59, the last two rows.
    p.fillRect(QRectF(r.left(), r.bottom() - 2, r.width(), 1), QColor(0x6f, 0xa2, 0xdc));
    p.fillRect(QRectF(r.left(), r.bottom() - 1, r.width(), 1), QColor(0x10, 0x2e, 0x55));
}

// ---------------------------------------------------------------- glyphs
// Each glyph is drawn into the square box in the given colour; "accent" is a
// second colour some glyphs use for a detail.

void Arrow(QPainter& p, QPointF base, double len, double width, bool up, const QColor& c) {
    // y grows downward on the image, so "up" runs toward smaller y.
    const double dir = up ? -1 : 1;
    // The head is 1.1 times the shaft width on each side and that long; e.g. base (8,14), len 13,
    // width 5 going up gives a shaft to y 6.5 and the tip at y 1.
    const double head = width * 1.1;
    QPainterPath path;
    path.moveTo(base.x() - width / 2, base.y());
    path.lineTo(base.x() - width / 2, base.y() + dir * (len - head));
    path.lineTo(base.x() - head, base.y() + dir * (len - head));
    path.lineTo(base.x(), base.y() + dir * len);
    path.lineTo(base.x() + head, base.y() + dir * (len - head));
    path.lineTo(base.x() + width / 2, base.y() + dir * (len - head));
    path.lineTo(base.x() + width / 2, base.y());
    path.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(path);
}

void Magnifier(QPainter& p, const QRectF& b, const QColor& c, double line) {
    const double s = b.width();
    // The lens is a square 58% of the box, set 8% in from its top-left corner.
    const QRectF lens(b.left() + s * 0.08, b.top() + s * 0.08, s * 0.58, s * 0.58);
    p.setBrush(Alpha(c, 40));
    p.setPen(QPen(c, line));
    p.drawEllipse(lens);
    QPen handle(c, line * 1.9, Qt::SolidLine, Qt::RoundCap);
    p.setPen(handle);
    // The start point is 0.36 of the lens size along both axes, about 0.3 of the box from the lens
    // centre, close to its 0.29 radius, so the handle leaves the rim at 45 degrees.
    const QPointF from = lens.center() + QPointF(lens.width() * 0.36, lens.height() * 0.36);
    p.drawLine(from, QPointF(b.left() + s * 0.9, b.top() + s * 0.9));
}

void Glyph(QPainter& p, const QString& name, const QRectF& b, const QColor& c, const QColor& accent) {
    // Saving and restoring keeps the pens, brushes and antialiasing set here from reaching the
    // caller's painter.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double s = b.width();
    const double x = b.left(), y = b.top();
    // The stroke scales with the box and is never thinner than 1.2; e.g. a 24-pixel box gives 2.
    const double line = std::max(1.2, s / 12.0);
    // Maps fractions of the box to points; P(0.5, 0.5) is the box centre. A name with no branch
    // below draws nothing.
    auto P = [&](double fx, double fy) { return QPointF(x + s * fx, y + s * fy); };
    if (name == "home") {
        QPainterPath roof;
        roof.moveTo(P(0.06, 0.5));
        roof.lineTo(P(0.5, 0.1));
        roof.lineTo(P(0.94, 0.5));
        p.setPen(QPen(c, line * 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(roof);
        QPainterPath body;
        body.moveTo(P(0.2, 0.46));
        body.lineTo(P(0.2, 0.9));
        body.lineTo(P(0.8, 0.9));
        body.lineTo(P(0.8, 0.46));
        // The body is closed through the roof's apex, so the filled house sits under the stroked
        // roof line.
        body.lineTo(P(0.5, 0.2));
        body.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawPath(body);
        p.setBrush(accent);
        p.drawRoundedRect(QRectF(P(0.42, 0.62), P(0.58, 0.9)), s * 0.03, s * 0.03);
    } else if (name == "list") {
        // Three stacked server rows with their lights.
        for (int i = 0; i < 3; ++i) {
            // The rows start 0.28 apart and are 0.2 high, so the third ends at 0.88 of the box.
            const QRectF row(P(0.08, 0.12 + i * 0.28), QSizeF(s * 0.84, s * 0.2));
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawRoundedRect(row, s * 0.05, s * 0.05);
            p.setBrush(accent);
            p.drawEllipse(QRectF(row.left() + s * 0.07, row.center().y() - s * 0.04, s * 0.08, s * 0.08));
            p.drawRoundedRect(QRectF(row.left() + s * 0.3, row.center().y() - s * 0.025, s * 0.42, s * 0.05),
                              s * 0.02, s * 0.02);
        }
    } else if (name == "search") {
        // A page with a magnifying glass over it.
        p.setPen(Qt::NoPen);
        // The page is drawn partly see-through, so the magnifier's lens stands out over it.
        p.setBrush(Alpha(c, 150));
        p.drawRect(QRectF(P(0.12, 0.06), P(0.66, 0.82)));
        Magnifier(p, QRectF(P(0.2, 0.2), QSizeF(s * 0.8, s * 0.8)), c, line * 1.1);
        p.setPen(QPen(accent, line * 0.8));
        p.drawLine(P(0.2, 0.17), P(0.52, 0.17));
    } else if (name == "explore") {
        // A folder with a small magnifier.
        QPainterPath folder;
        folder.moveTo(P(0.04, 0.22));
        folder.lineTo(P(0.36, 0.22));
        folder.lineTo(P(0.44, 0.32));
        folder.lineTo(P(0.86, 0.32));
        folder.lineTo(P(0.86, 0.8));
        folder.lineTo(P(0.04, 0.8));
        folder.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawPath(folder);
        p.setBrush(accent);
        // A thin accent strip across the folder marks the front flap's edge.
        p.drawRect(QRectF(P(0.04, 0.4), P(0.86, 0.43)));
        const QRectF mag(P(0.46, 0.46), QSizeF(s * 0.54, s * 0.54));
        p.setBrush(Alpha(accent, 220));
        p.setPen(QPen(c, line));
        // The lens is 62% of the magnifier's box; the handle runs from inside it to the box's
        // lower-right corner.
        p.drawEllipse(QRectF(mag.left(), mag.top(), mag.width() * 0.62, mag.height() * 0.62));
        p.setPen(QPen(c, line * 1.8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(mag.topLeft() + QPointF(mag.width() * 0.55, mag.height() * 0.55), mag.bottomRight() - QPointF(s * 0.03, s * 0.03));
    } else if (name == "transfer") {
        // The up arrow runs from 0.94 to 0.08 of the box and the down arrow from 0.06 to 0.92,
        // side by side at 0.3 and 0.7.
        Arrow(p, P(0.3, 0.94), s * 0.86, s * 0.26, true, c);
        // The down arrow in green: light on the blue looks, deep on the light one.
        const QColor down = c.lightness() < 128 ? QColor(0x2f, 0x8f, 0x3a) : QColor(0xa6, 0xf0, 0xa0);
        // When c is see-through (the shadow pass of DrawPage and DrawNote), the down arrow takes c
        // too, so the shadow stays one flat tone.
        Arrow(p, P(0.7, 0.06), s * 0.86, s * 0.26, false, c.alpha() < 255 ? c : down);
    } else if (name == "server") {
        // A tower with two drive bays, a light and a base.
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(QRectF(P(0.24, 0.04), P(0.76, 0.96)), s * 0.07, s * 0.07);
        p.setBrush(accent);
        p.drawRoundedRect(QRectF(P(0.33, 0.16), P(0.67, 0.25)), s * 0.02, s * 0.02);
        p.drawRoundedRect(QRectF(P(0.33, 0.32), P(0.67, 0.41)), s * 0.02, s * 0.02);
        p.setBrush(QColor(0x5c, 0xd6, 0x6a));
        p.drawEllipse(QRectF(P(0.44, 0.7), QSizeF(s * 0.12, s * 0.12)));
    } else if (name == "note") {
        const QRectF env(P(0.08, 0.2), P(0.92, 0.8));
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(env, s * 0.06, s * 0.06);
        QPainterPath flap;
        flap.moveTo(env.topLeft() + QPointF(s * 0.04, s * 0.03));
        // The flap is an open V reaching down to 58% of the envelope's height, stroked and not
        // filled.
        flap.lineTo(QPointF(env.center().x(), env.top() + env.height() * 0.58));
        flap.lineTo(env.topRight() + QPointF(-s * 0.04, s * 0.03));
        p.setPen(QPen(accent, line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(flap);
    } else if (name == "noteread") {
        // The opened envelope: the flap folded up behind a sheet of paper.
        const QRectF env(P(0.08, 0.42), P(0.92, 0.92));
        QPainterPath flap;
        flap.moveTo(env.topLeft());
        // Order matters: the back flap is drawn first, then the sheet, then the front, so the
        // sheet seems to sit inside the envelope.
        flap.lineTo(QPointF(env.center().x(), y + s * 0.1));
        flap.lineTo(env.topRight());
        flap.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(c.darker(130));
        p.drawPath(flap);
        p.setBrush(QColor(0xff, 0xff, 0xff));
        p.setPen(QPen(c.darker(150), std::max(1.0, line * 0.6)));
        p.drawRect(QRectF(P(0.22, 0.24), P(0.78, 0.7)));
        p.setPen(QPen(accent, std::max(1.0, line * 0.6)));
        p.drawLine(P(0.3, 0.36), P(0.7, 0.36));
        p.drawLine(P(0.3, 0.48), P(0.62, 0.48));
        QPainterPath front;
        front.moveTo(env.topLeft());
        front.lineTo(QPointF(env.center().x(), env.top() + env.height() * 0.55));
        front.lineTo(env.topRight());
        front.lineTo(env.bottomRight());
        front.lineTo(env.bottomLeft());
        front.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawPath(front);
    } else if (name == "app" || name == "tray") {
        // The program's mark: a rounded blue tile with an up and a down arrow.
        const QRectF tile = b.adjusted(s * 0.04, s * 0.04, -s * 0.04, -s * 0.04);
        QLinearGradient g(tile.topLeft(), tile.bottomLeft());
        g.setColorAt(0, QColor(0x4f, 0x9b, 0xea));
        g.setColorAt(1, QColor(0x1a, 0x4d, 0x92));
        // The outline scales with the tile, at s/32 and at least one pixel.
        p.setPen(QPen(QColor(0x10, 0x33, 0x66), std::max(1.0, s / 32.0)));
        p.setBrush(g);
        p.drawRoundedRect(tile, s * 0.2, s * 0.2);
        QLinearGradient shine(tile.topLeft(), QPointF(tile.left(), tile.center().y()));
        shine.setColorAt(0, QColor(255, 255, 255, 90));
        shine.setColorAt(1, QColor(255, 255, 255, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(shine);
        // The shine covers only the tile's upper half and fades to nothing at its middle.
        p.drawRoundedRect(tile.adjusted(s * 0.05, s * 0.04, -s * 0.05, -tile.height() / 2), s * 0.15, s * 0.15);
        Arrow(p, P(0.36, 0.8), s * 0.6, s * 0.17, true, QColor(255, 255, 255));
        Arrow(p, P(0.64, 0.2), s * 0.6, s * 0.17, false, QColor(0x9c, 0xf0, 0x9a));
    } else if (name == "disk") {
        const QRectF box(P(0.03, 0.22), P(0.97, 0.82));
        p.setPen(QPen(QColor(0x4a, 0x55, 0x63), 1));
        p.setBrush(Vertical(box, QColor(0xe4, 0xe8, 0xee), QColor(0x9a, 0xa4, 0xb2)));
        p.drawRoundedRect(box, s * 0.1, s * 0.1);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x38, 0xc0, 0x4a));
        p.drawEllipse(QRectF(P(0.68, 0.44), QSizeF(s * 0.18, s * 0.18)));
        p.setBrush(QColor(0x5b, 0x66, 0x75));
        p.drawRect(QRectF(P(0.16, 0.48), P(0.56, 0.58)));
    } else if (name == "upload") {
        // Upload and download keep fixed colours whatever c is, so they look the same on any
        // ground.
        Arrow(p, P(0.5, 0.98), s * 0.96, s * 0.42, true, QColor(0x2f, 0xa5, 0x3e));
    } else if (name == "download") {
        Arrow(p, P(0.5, 0.02), s * 0.96, s * 0.42, false, QColor(0x2a, 0x6c, 0xd0));
    } else if (name == "visit") {
        // The magnifier's box is 4% larger than the glyph box on each side, so the visit glyph
        // fills more of its square.
        Magnifier(p, b.adjusted(-s * 0.04, -s * 0.04, s * 0.04, s * 0.04), QColor(0x2a, 0x5c, 0xa0), std::max(1.6, s / 9.0));
    } else if (name == "deny") {
        // A red "no entry" disc.
        const QRectF disc = b.adjusted(s * 0.06, s * 0.06, -s * 0.06, -s * 0.06);
        p.setPen(QPen(QColor(0x8c, 0x14, 0x14), std::max(1.0, s / 16.0)));
        p.setBrush(Vertical(disc, QColor(0xf2, 0x5a, 0x4a), QColor(0xc0, 0x1c, 0x1c)));
        p.drawEllipse(disc);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xff, 0xff, 0xff));
        p.drawRect(QRectF(P(0.22, 0.42), P(0.78, 0.58)));
    } else if (name == "history") {
        const QRectF face = b.adjusted(s * 0.06, s * 0.06, -s * 0.06, -s * 0.06);
        p.setPen(QPen(QColor(0x1d, 0x4b, 0x87), s / 14.0));
        p.setBrush(Vertical(face, QColor(0xff, 0xff, 0xff), QColor(0xd6, 0xe4, 0xf5)));
        p.drawEllipse(face);
        p.setPen(QPen(QColor(0x1d, 0x4b, 0x87), s / 12.0, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(face.center(), face.center() + QPointF(0, -face.height() * 0.32));
        p.drawLine(face.center(), face.center() + QPointF(face.width() * 0.24, face.height() * 0.12));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xd0, 0x4a, 0x2a));
        p.drawEllipse(QRectF(face.center() - QPointF(s * 0.05, s * 0.05), QSizeF(s * 0.1, s * 0.1)));
        // The ticks fall every 30 degrees; i % 3 == 0 picks the four main hours (12, 3, 6, 9) for
        // thicker strokes.
        for (int i = 0; i < 12; ++i) {
            const double a = i * M_PI / 6;
            // a = 0 points straight up because y grows downward, and rising angles turn clockwise.
            const QPointF dir(std::sin(a), -std::cos(a));
            p.setPen(QPen(QColor(0x1d, 0x4b, 0x87), i % 3 == 0 ? s / 16.0 : s / 28.0));
            p.drawLine(face.center() + dir * face.width() * 0.4, face.center() + dir * face.width() * 0.46);
        }
    }
    p.restore();
}

// ---------------------------------------------------------------- kinds

void DrawFace(QPainter& p, const Picture& pic);

// Three looks of one button side by side, each a third of the width:
// normal (the described face), under the mouse (lighter, yellow caption),
// pressed (darker and sunken, the caption shifted).
void DrawLooks3(QPainter& p, const Picture& pic) {
    // Integer division: a width of 100 gives three 33-pixel looks at x 0, 33 and 66, and column 99
    // keeps the cleared ground.
    const int w = pic.width / 3;
    for (int look = 0; look < 3; ++look) {
        // Each look starts from a fresh copy of the description, so changes made for one look do
        // not carry into the next.
        Picture face = pic;
        face.width = w;
        if (look == 1) {
            face.bg = pic.bg.lighter(125);
            if (pic.bg2)
                face.bg2 = pic.bg2->lighter(125);
            face.fg = QColor(0xff, 0xf2, 0x7a);
        } else if (look == 2) {
            // The pressed look starts its fill from the old bottom colour, or from a darker bg, so
            // it reads as pushed in.
            face.bg = pic.bg2 ? *pic.bg2 : pic.bg.darker(125);
            face.bg2 = pic.bg2 ? std::optional<QColor>(pic.bg2->darker(135)) : std::nullopt;
            face.bevel = QStringLiteral("sunken");
            face.shift = pic.shift + 1;
        }
        p.save();
        // The painter is moved to the look's third and clipped to it, so DrawFace draws at the
        // origin with the narrowed width and nothing spills into the next look.
        p.translate(look * w, 0);
        p.setClipRect(0, 0, w, pic.height);
        DrawFace(p, face);
        p.restore();
    }
}

// The generic face: a filled band with an optional gradient, edge, frame and
// centred label.
void DrawFace(QPainter& p, const Picture& pic) {
    const QRectF r(0, 0, pic.width, pic.height);
    if (pic.radius > 0) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(pic.border ? QPen(*pic.border, 1) : Qt::NoPen);
        p.setBrush(pic.bg2 ? QBrush(Vertical(r, pic.bg, *pic.bg2)) : QBrush(pic.bg));
        // Inset by half a pixel so the one-pixel border pen lands on whole pixels inside the
        // image.
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), pic.radius, pic.radius);
        p.setRenderHint(QPainter::Antialiasing, false);
    } else {
        if (pic.bg2)
            p.fillRect(r, Vertical(r, pic.bg, *pic.bg2));
        else
            p.fillRect(r, pic.bg);
        // Raised draws the top and left edges light and the bottom and right dark; sunken swaps
        // them. Both colours derive from bg.
        if (pic.bevel != "none") {
            const bool raised = pic.bevel == "raised";
            const QColor light = pic.bg.lighter(150), dark = pic.bg.darker(170);
            p.setPen(raised ? light : dark);
            p.drawLine(0, 0, pic.width - 1, 0);
            p.drawLine(0, 0, 0, pic.height - 1);
            p.setPen(raised ? dark : light);
            p.drawLine(0, pic.height - 1, pic.width - 1, pic.height - 1);
            p.drawLine(pic.width - 1, 0, pic.width - 1, pic.height - 1);
        }
        if (pic.border) {
            p.setPen(*pic.border);
            p.setBrush(Qt::NoBrush);
            // Drawn at width-1 and height-1 so the one-pixel outline covers the last column and
            // row without going past them.
            p.drawRect(0, 0, pic.width - 1, pic.height - 1);
        }
    }
    if (!pic.label.isEmpty()) {
        // With no font set, a 20-pixel-high face asks for min(13, 11) = 11 px; the width less 6
        // leaves about 3 pixels on each side.
        const double want = pic.font > 0 ? pic.font : std::min(13.0, pic.height * 0.55);
        const QFont f = FittingFont(pic.label, want, pic.bold, pic.width - 6);
        // A shadow is only drawn for light text on a dark ground, such as white on the header's
        // blue.
        const int shadow = pic.fg.lightness() > 160 && pic.bg.lightness() < 150 ? 90 : 0;
        Label(p, r.translated(pic.shift, pic.shift), pic.label, f, pic.fg, shadow);
    }
}

// A sliding popup's skin: a light body (bg to bg2) under a title band in
// the border colour with the label, a frame, and the close box the popups
// hit-test at 155..162 x 6..13.
void DrawPopup(QPainter& p, const Picture& pic) {
    const QRectF r(0, 0, pic.width, pic.height);
    // Without a border colour, the band and frame take a darker bg.
    const QColor edge = pic.border.value_or(pic.bg.darker(160));
    p.fillRect(r, pic.bg2 ? QBrush(Vertical(r, pic.bg, *pic.bg2)) : QBrush(pic.bg));
    // The title band is 20 pixels high and ends in a darker line on row 20.
    const QRectF band(0, 0, pic.width, 20);
    p.fillRect(band, Vertical(band, edge.lighter(135), edge));
    p.setPen(edge.darker(130));
    p.drawLine(0, 20, pic.width - 1, 20);
    p.setPen(edge);
    p.setBrush(Qt::NoBrush);
    p.drawRect(0, 0, pic.width - 1, pic.height - 1);
    if (!pic.label.isEmpty()) {
        // The bold title is fitted into 140 pixels from x 8, ending before the close box at x 155.
        const QFont f = FittingFont(pic.label, pic.font > 0 ? pic.font : 11, true, 140);
        Label(p, QRectF(8, 0, 140, 20), pic.label, f, QColor(255, 255, 255), 70, Qt::AlignLeft | Qt::AlignVCenter);
    }
    // The close box: an 8 x 8 square with a cross.
    const QRect box(155, 6, 8, 8);
    p.fillRect(box, QColor(255, 255, 255, 60));
    p.setPen(QColor(255, 255, 255));
    // Shrunk by one so the outline covers pixels 155..162 and 6..13, the same area the popups
    // hit-test.
    p.drawRect(box.adjusted(0, 0, -1, -1));
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255), 1.3));
    // Half-pixel ends centre the antialiased cross on pixels 157..160 inside the box.
    p.drawLine(QPointF(157.5, 8.5), QPointF(160.5, 11.5));
    p.drawLine(QPointF(160.5, 8.5), QPointF(157.5, 11.5));
    p.setRenderHint(QPainter::Antialiasing, false);
}

struct Look {
    // fill is the vertical gradient of the button, edge its outline, ink the colour of glyph and
    // text, and accent the glyph's second colour.
    QColor fillTop, fillBottom, edge, ink, accent;
    // Alpha of the shadow drawn one pixel under glyph and text; 0 draws none.
    int shadow;
    // Pixels the glyph and text move down; only the pressed look moves.
    int shift;
};

// The looks of a button that sits on the header: a glassy outline that
// brightens under the mouse; the pressed look (also the shown page's) is a
// light face with dark ink, like the front tab of a card file.
Look HeaderLook(const QString& state) {
    // Any state text other than the three named here gets the normal look at the end.
    if (state == "hover")
        return {QColor(255, 255, 255, 95), QColor(255, 255, 255, 35), QColor(255, 255, 255, 170), kHoverText,
                QColor(0x2a, 0x62, 0xa8), 110, 0};
    if (state == "pressed")
        return {QColor(0xf7, 0xfa, 0xfe), QColor(0xc8, 0xd9, 0xef), QColor(255, 255, 255, 230), kInk,
                QColor(0xf2, 0xf6, 0xfb), 0, 1};
    if (state == "disabled")
        return {QColor(255, 255, 255, 25), QColor(255, 255, 255, 10), QColor(255, 255, 255, 50),
                QColor(0xa8, 0xb8, 0xcc), QColor(0x3a, 0x5a, 0x86), 0, 0};
    return {QColor(255, 255, 255, 40), QColor(255, 255, 255, 8), QColor(255, 255, 255, 75), QColor(255, 255, 255),
            QColor(0x26, 0x5a, 0x9c), 90, 0};
}

void ButtonShape(QPainter& p, const QRectF& r, const Look& look, double radius) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(look.edge, 1));
    p.setBrush(Vertical(r, look.fillTop, look.fillBottom));
    // The half-pixel inset makes the one-pixel antialiased edge sharp instead of smeared over two
    // pixels.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

void DrawPage(QPainter& p, const Picture& pic) {
    const Look look = HeaderLook(pic.state);
    const QRectF r(0, 0, pic.width, pic.height);
    // Inset one pixel on each side, with a radius of 7.
    ButtonShape(p, r.adjusted(1, 1, -1, -1), look, 7);
    const double g = 24;
    // A fixed 24-pixel glyph box, centred across and 6 pixels from the top, moved down by the
    // look's shift.
    const QRectF box((pic.width - g) / 2, 6 + look.shift, g, g);
    if (look.shadow > 0)
        Glyph(p, pic.glyph, box.translated(0, 1), QColor(0, 0, 0, look.shadow / 2), QColor(0, 0, 0, 0));
    Glyph(p, pic.glyph, box, look.ink, look.accent);
    const QFont f = FittingFont(pic.label, pic.font > 0 ? pic.font : 12, true, pic.width - 8);
    // The caption sits in a 16-pixel band from y 35, below the glyph box, which ends at y 30.
    Label(p, QRectF(0, 35 + look.shift, pic.width, 16), pic.label, f, look.ink, look.shadow);
}

void DrawNote(QPainter& p, const Picture& pic) {
    const Look look = HeaderLook(pic.state);
    const QRectF r(0, 0, pic.width, pic.height);
    ButtonShape(p, r.adjusted(1, 1, -1, -1), look, 8);
    // The glyph box is 62% of the width and centred both ways; e.g. width 40 gives a box of 24.8
    // pixels.
    const double g = pic.width * 0.62;
    const QRectF box((pic.width - g) / 2, (pic.height - g) / 2 + look.shift, g, g);
    if (look.shadow > 0)
        Glyph(p, pic.glyph, box.translated(0, 1), QColor(0, 0, 0, look.shadow / 2), QColor(0, 0, 0, 0));
    Glyph(p, pic.glyph, box, look.ink, look.accent);
}

void DrawTool(QPainter& p, const Picture& pic) {
    const Look look = HeaderLook(pic.state);
    const QRectF r(0, 0, pic.width, pic.height);
    // Unlike page and note, the shape fills the whole image with radius 4 and the caption is not
    // bold.
    ButtonShape(p, r, look, 4);
    const QFont f = FittingFont(pic.label, pic.font > 0 ? pic.font : 12, false, pic.width - 8);
    Label(p, r.translated(0, look.shift), pic.label, f, look.ink, look.shadow);
}

// Soft rings in the background of the header and the splash.
void Rings(QPainter& p, QPointF centre, double from, double step, int count, int alpha) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < count; ++i) {
        // The alpha falls ring by ring and never below 4; with alpha 26 and count 7, the first
        // ring gets 26 and the last gets 26 - 156/7 = 4.
        p.setPen(QPen(QColor(255, 255, 255, std::max(4, alpha - i * alpha / count)), 1.2));
        // Radii step evenly outward, e.g. 30, 44, ..., 114 for the header's seven rings.
        const double rad = from + i * step;
        p.drawEllipse(centre, rad, rad);
    }
    p.restore();
}

void DrawHeader(QPainter& p, const Picture& pic) {
    const QRectF r(0, 0, pic.width, pic.height);
    HeaderBand(p, r);
    // Rings fade out before the right edge, where the filler strip continues.
    p.save();
    // The clip leaves out the bottom two rows, so no ring crosses the two lines HeaderBand draws
    // there.
    p.setClipRect(QRectF(0, 0, pic.width, pic.height - 2));
    Rings(p, QPointF(pic.width - 40, pic.height * 0.2), 30, 14, 7, 26);
    p.restore();
    // The name and the tagline at the left, where no button covers them.
    p.setRenderHint(QPainter::TextAntialiasing);
    // The name is not fitted to its box, unlike the tagline just below, which is shrunk to fit 86
    // pixels.
    const QFont name = UiFont(pic.font > 0 ? pic.font : 25, true);
    Label(p, QRectF(8, 8, 86, 32), pic.label, name, QColor(255, 255, 255), 110, Qt::AlignLeft | Qt::AlignVCenter);
    const QFont tag = FittingFont(pic.label2, 11, false, 86);
    Label(p, QRectF(9, 40, 86, 16), pic.label2, tag, QColor(0xd6, 0xe6, 0xfa), 100, Qt::AlignLeft | Qt::AlignVCenter);
}

void DrawSplash(QPainter& p, const Picture& pic) {
    const QRectF r(0, 0, pic.width, pic.height);
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, QColor(0x12, 0x33, 0x61));
    g.setColorAt(0.6, QColor(0x22, 0x57, 0x9a));
    g.setColorAt(1, QColor(0x3a, 0x7c, 0xc6));
    p.fillRect(r, g);
    Rings(p, QPointF(pic.width * 0.86, pic.height * 0.12), 40, 22, 9, 34);
    p.setRenderHint(QPainter::Antialiasing);
    // The mark is a square 30% of the height; e.g. a 200-pixel-high splash gets a 60-pixel tile at
    // y 60.
    const double tile = pic.height * 0.3;
    const QRectF mark(pic.width * 0.1, pic.height * 0.3, tile, tile);
    // The "app" glyph ignores both colours, so empty ones are passed.
    Glyph(p, QStringLiteral("app"), mark, QColor(), QColor());
    const QFont name = UiFont(pic.font > 0 ? pic.font : 46, true);
    const double textLeft = mark.right() + 18;
    // The name's box starts 18 pixels right of the tile and is 0.72 of the tile high, rising 8
    // pixels above its top.
    Label(p, QRectF(textLeft, mark.top() - 8, pic.width - textLeft - 10, tile * 0.72), pic.label, name,
          QColor(255, 255, 255), 120, Qt::AlignLeft | Qt::AlignVCenter);
    const QFont tag = UiFont(15, false);
    Label(p, QRectF(textLeft + 2, mark.top() + tile * 0.66, pic.width - textLeft - 10, 22), pic.label2, tag,
          QColor(0xc9, 0xdf, 0xf8), 90, Qt::AlignLeft | Qt::AlignVCenter);
    // A quiet band along the bottom with the version.
    const QRectF band(0, pic.height - 34, pic.width, 34);
    // A dark 34-pixel band over the bottom, topped by a faint light line.
    p.fillRect(band, QColor(0, 0, 0, 60));
    p.fillRect(QRectF(0, band.top(), pic.width, 1), QColor(255, 255, 255, 40));
    Label(p, band.adjusted(16, 0, -16, 0), QStringLiteral("Version 2.01"), UiFont(12, false),
          QColor(0xb7, 0xcc, 0xe6), 0, Qt::AlignRight | Qt::AlignVCenter);
    p.setPen(QColor(0x0b, 0x1f, 0x3a));
    p.setBrush(Qt::NoBrush);
    p.setRenderHint(QPainter::Antialiasing, false);
    // Antialiasing is turned off first so the one-pixel frame falls on the outermost pixels.
    p.drawRect(0, 0, pic.width - 1, pic.height - 1);
}

void DrawIcon(QPainter& p, const Picture& pic) {
    // The glyph box is a square of the shorter side, centred; e.g. 20 x 16 gives a 16-pixel box at
    // x 2.
    const double s = std::min(pic.width, pic.height);
    Glyph(p, pic.glyph, QRectF((pic.width - s) / 2, (pic.height - s) / 2, s, s), pic.fg, pic.bg);
}

// Four 16 x 15 log-kind pictures side by side on black, the list's mask
// colour: operation (a gear), notice (an "i"), payment (a coin), warning.
// The transfer lists' row pictures, 16 x 15 each side by side on white, the
// mask colour: glyph "directions" draws upload and download, "states" draws
// cancelled, failed, queued, running and done.
void DrawRowIcons(QImage& image, const QString& set) {
    // Everything not drawn stays at alpha 0, which the pass below turns into the mask colour.
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // Cell i starts at x 16 * i; the fixed coordinates below (16, 48, 64 plus an offset)
        // address the same cells directly.
        auto cell = [](int i) { return QRectF(i * 16, 0, 16, 15); };
        if (set == "directions") {
            // Up arrow in cell 0, from y 14 to its tip at y 1; the down arrow in cell 1 runs from
            // y 1 to y 14.
            Arrow(p, QPointF(8, 14), 13, 5, true, QColor(0x2f, 0x9a, 0x3e));
            Arrow(p, QPointF(16 + 8, 1), 13, 5, false, QColor(0x2a, 0x6c, 0xd0));
        } else {
            // Cancelled: a grey disc with a white cross.
            {
                const QRectF d = cell(0).adjusted(1.5, 1, -1.5, -1);
                p.setPen(QPen(QColor(0x55, 0x5c, 0x66), 1));
                p.setBrush(Vertical(d, QColor(0xb4, 0xbb, 0xc4), QColor(0x7c, 0x85, 0x91)));
                p.drawEllipse(d);
                p.setPen(QPen(QColor(0xfa, 0xfa, 0xfa), 1.8, Qt::SolidLine, Qt::RoundCap));
                p.drawLine(QPointF(5.2, 4.2), QPointF(10.8, 10.8));
                p.drawLine(QPointF(10.8, 4.2), QPointF(5.2, 10.8));
            }
            // Failed: a red disc with "!".
            {
                const QRectF d = cell(1).adjusted(1.5, 1, -1.5, -1);
                p.setPen(QPen(QColor(0x8c, 0x14, 0x14), 1));
                p.setBrush(Vertical(d, QColor(0xf2, 0x5a, 0x4a), QColor(0xc0, 0x1c, 0x1c)));
                p.drawEllipse(d);
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(0xfa, 0xfa, 0xfa));
                p.drawRect(QRectF(16 + 7.1, 3.5, 1.8, 5.5));
                p.drawRect(QRectF(16 + 7.1, 10, 1.8, 1.8));
            }
            // Queued: a clock.
            {
                const QRectF d = cell(2).adjusted(1.5, 1, -1.5, -1);
                p.setPen(QPen(QColor(0x1d, 0x4b, 0x87), 1));
                p.setBrush(Vertical(d, QColor(0xfa, 0xfc, 0xfe), QColor(0xcc, 0xdc, 0xf0)));
                p.drawEllipse(d);
                p.setPen(QPen(QColor(0x1d, 0x4b, 0x87), 1.4, Qt::SolidLine, Qt::RoundCap));
                p.drawLine(d.center(), d.center() + QPointF(0, -4));
                p.drawLine(d.center(), d.center() + QPointF(3, 1));
            }
            // Running: a green play triangle.
            {
                QPainterPath t;
                t.moveTo(48 + 3.5, 1.5);
                t.lineTo(48 + 13.5, 7.5);
                t.lineTo(48 + 3.5, 13.5);
                t.closeSubpath();
                p.setPen(QPen(QColor(0x1f, 0x6e, 0x2c), 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                p.setBrush(Vertical(cell(3), QColor(0x7a, 0xd8, 0x6a), QColor(0x2f, 0x9a, 0x3e)));
                p.drawPath(t);
            }
            // Done: a blue check mark.
            {
                QPainterPath c;
                c.moveTo(64 + 2, 8);
                c.lineTo(64 + 6, 12.5);
                c.lineTo(64 + 14, 2.5);
                p.setPen(QPen(QColor(0x1a, 0x5c, 0xc0), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                p.setBrush(Qt::NoBrush);
                p.drawPath(c);
            }
        }
    }
    // The lists take pure white as transparent: a pixel is either pure white
    // or fully painted (its colour laid over white, never quite white).
    for (int y = 0; y < image.height(); ++y) {
        // The scan line is read as QRgb words with straight alpha, which holds for the
        // Format_ARGB32 image Write passes in.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = QColor::fromRgba(line[x]);
            // Pixels covered less than 110 of 255 become the mask white; the rest are laid over
            // white and made opaque.
            if (c.alpha() < 110) {
                line[x] = qRgb(255, 255, 255);
            } else {
                const double a = c.alphaF();
                // Capped at 250 so a painted pixel never becomes the mask white; e.g. green 0x9a
                // at alpha 200 gives 154 * 0.78 + 255 * 0.22 = 176.
                auto mix = [a](int v) { return std::clamp(static_cast<int>(std::lround(v * a + 255 * (1 - a))), 0, 250); };
                line[x] = qRgb(mix(c.red()), mix(c.green()), mix(c.blue()));
            }
        }
    }
}

void DrawLogKinds(QImage& image) {
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // Operation: green gear.
        {
            const QPointF c(8, 7.5);
            QPainterPath gear;
            // Sixteen points alternate between radius 7 and 5.4, which gives eight teeth around
            // (8, 7.5).
            for (int i = 0; i < 16; ++i) {
                const double a = i * M_PI / 8;
                const double rad = (i % 2 == 0) ? 7.0 : 5.4;
                const QPointF pt = c + QPointF(std::cos(a), std::sin(a)) * rad;
                if (i == 0)
                    gear.moveTo(pt);
                else
                    gear.lineTo(pt);
            }
            gear.closeSubpath();
            p.setPen(QPen(QColor(0x1f, 0x6e, 0x2c), 1));
            p.setBrush(QColor(0x46, 0xb0, 0x55));
            p.drawPath(gear);
            p.setBrush(QColor(255, 255, 255));
            // A white hole in the centre, drawn with the same dark green outline.
            p.drawEllipse(c, 2.2, 2.2);
        }
        // Notice: blue disc with "i".
        {
            const QRectF d(16 + 1, 0.5, 14, 14);
            p.setPen(QPen(QColor(0x1a, 0x4a, 0x8c), 1));
            p.setBrush(Vertical(d, QColor(0x5b, 0x9c, 0xe8), QColor(0x23, 0x5c, 0xb0)));
            p.drawEllipse(d);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255));
            p.drawEllipse(QRectF(16 + 7, 3, 2.2, 2.2));
            p.drawRect(QRectF(16 + 7, 6.2, 2.2, 5.8));
        }
        // Payment: gold coin.
        {
            const QRectF d(32 + 1, 0.5, 14, 14);
            p.setPen(QPen(QColor(0x9a, 0x6a, 0x08), 1));
            p.setBrush(Vertical(d, QColor(0xff, 0xe0, 0x6a), QColor(0xe0, 0xa0, 0x1c)));
            p.drawEllipse(d);
            p.setPen(QPen(QColor(0x8a, 0x5a, 0x00), 1.4));
            p.setBrush(Qt::NoBrush);
            // A second ring inset 3 pixels gives the coin its rim.
            p.drawEllipse(d.adjusted(3, 3, -3, -3));
        }
        // Warning: orange triangle with "!".
        {
            QPainterPath t;
            t.moveTo(48 + 8, 0.8);
            t.lineTo(48 + 15.2, 14);
            t.lineTo(48 + 0.8, 14);
            t.closeSubpath();
            p.setPen(QPen(QColor(0x9a, 0x4a, 0x00), 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Vertical(QRectF(48, 0, 16, 15), QColor(0xff, 0xc4, 0x3a), QColor(0xf0, 0x86, 0x10)));
            p.drawPath(t);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x40, 0x20, 0x00));
            p.drawRect(QRectF(48 + 7.1, 5, 1.8, 5));
            p.drawRect(QRectF(48 + 7.1, 11, 1.8, 1.8));
        }
    }
    // The list shows black as transparent: a pixel is either black or fully
    // painted (its colour laid over white), so no dark fringe shows.
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = QColor::fromRgba(line[x]);
            if (c.alpha() < 110) {
                // Pixels covered less than 110 of 255 become the mask black; the rest are laid
                // over white and made opaque.
                line[x] = qRgb(0, 0, 0);
            } else {
                const double a = c.alphaF();
                // The lower bound of 1 keeps a painted pixel from becoming pure black, which the
                // list would show as transparent.
                auto mix = [a](int v) { return std::clamp(static_cast<int>(std::lround(v * a + 255 * (1 - a))), 1, 255); };
                line[x] = qRgb(mix(c.red()), mix(c.green()), mix(c.blue()));
            }
        }
    }
}

// The animation: a globe with a light that circles it, on a transparent
// ground, so the header shows around it wherever the window places it.
// GIF pixels are either opaque or transparent: a pixel the drawing covers
// at least a little is kept in the colour it takes over the header's blue,
// so the soft edges blend into the header instead of fringing.
void DrawAnimationFrame(QPainter& p, const Picture& pic, int i, int count);

std::vector<QImage> AnimationFrames(const Picture& pic, int count) {
    std::vector<QImage> frames;
    for (int i = 0; i < count; ++i) {
        // The first pass draws the frame alone on a transparent ground; only its alpha is used, to
        // tell which pixels the drawing covers.
        QImage shape(pic.width, pic.height, QImage::Format_ARGB32);
        shape.fill(Qt::transparent);
        {
            QPainter p(&shape);
            DrawAnimationFrame(p, pic, i, count);
        }
        QImage colour(pic.width, pic.height, QImage::Format_ARGB32);
        {
            QPainter p(&colour);
            // The second pass draws the same frame over a header band 66 high that starts 13
            // pixels above the image, so each pixel takes the colour it would have there.
            HeaderBand(p, QRectF(0, -13, pic.width, 66));
            DrawAnimationFrame(p, pic, i, count);
        }
        QImage img(pic.width, pic.height, QImage::Format_ARGB32);
        for (int y = 0; y < pic.height; ++y)
            for (int x = 0; x < pic.width; ++x)
                img.setPixel(x, y, qAlpha(shape.pixel(x, y)) >= 40 ? (colour.pixel(x, y) | 0xff000000u) : 0u);
        frames.push_back(img);
    }
    return frames;
}

void DrawAnimationFrame(QPainter& p, const Picture& pic, int i, int count) {
    const double s = std::min(pic.width, pic.height);
    const QPointF c(pic.width / 2.0, pic.height / 2.0);
    const double rad = s * 0.3;
    {
        p.setRenderHint(QPainter::Antialiasing);
        // The globe: a lit sphere with meridians that turn.
        QRadialGradient sphere(c - QPointF(rad * 0.35, rad * 0.4), rad * 1.4);
        sphere.setColorAt(0, QColor(0x9f, 0xd0, 0xff));
        sphere.setColorAt(0.6, QColor(0x3a, 0x86, 0xd8));
        sphere.setColorAt(1, QColor(0x1a, 0x4d, 0x92));
        p.setPen(QPen(QColor(0x0f, 0x30, 0x5c), 1));
        p.setBrush(sphere);
        p.drawEllipse(c, rad, rad);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(255, 255, 255, 110), 1));
        p.drawLine(QPointF(c.x() - rad, c.y()), QPointF(c.x() + rad, c.y()));
        // The equator is drawn as a line and a flat ellipse.
        p.drawEllipse(c, rad, rad * 0.45);
        // One full turn over the frames; e.g. with 16 frames, frame 4 is at a quarter turn.
        const double phase = 2 * M_PI * i / count;
        for (int m = 0; m < 3; ++m) {
            // The three meridians are 60 degrees apart. |cos| repeats every half turn, so phase /
            // 2 brings the last frame back to the first; at frame 4 of 16, m = 0 gives 0.71 of the
            // radius.
            const double w = rad * std::abs(std::cos(phase / 2 + m * M_PI / 3));
            p.drawEllipse(c, w, rad);
        }
        // The orbit and the light travelling on it, with a short tail.
        p.setPen(QPen(QColor(255, 255, 255, 70), 1));
        const double ox = s * 0.46, oy = s * 0.17;
        p.save();
        p.translate(c);
        // The orbit is a flat ellipse (0.46 and 0.17 of the size) tilted 20 degrees about the
        // globe's centre.
        p.rotate(-20);
        p.drawEllipse(QPointF(0, 0), ox, oy);
        // The oldest tail dot is drawn first, so the head at t = 0 lands on top; each dot trails
        // the next by 0.22 radians.
        for (int t = 4; t >= 0; --t) {
            const double a = phase - t * 0.22;
            const QPointF pt(ox * std::cos(a), oy * std::sin(a));
            // Points with negative sine lie on the upper half of the ellipse, taken as the far
            // side, and are dimmed.
            const bool behind = std::sin(a) < 0;
            // The head gets the full alpha of 255 (110 behind); the oldest dot at t = 4 gets a
            // fifth of it, 51.
            const int alpha = (behind ? 110 : 255) * (5 - t) / 5;
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0xff, 0xe9, 0x7a, alpha));
            // For a 48-pixel picture the head's radius is 3.2 and the tail shrinks from 1.9 to
            // 1.0.
            const double dot = (t == 0 ? 3.2 : 2.2 - t * 0.3) * s / 48.0;
            p.drawEllipse(pt, dot, dot);
        }
        p.restore();
    }
}

// ---------------------------------------------------------------- GIF writer
// A plain GIF89a writer: one palette of at most 256 colours shared by all
// frames (the most used colours at 5 bits per channel), LZW with 12-bit
// codes, and the looping extension.

class BitWriter {
public:
    // Packs codes least significant bit first, as GIF wants; e.g. Put(256, 9) writes a zero byte
    // and keeps one bit pending. code must fit in bits.
    void Put(int code, int bits) {
        m_acc |= static_cast<uint32_t>(code) << m_count;
        m_count += bits;
        while (m_count >= 8) {
            m_bytes.push_back(static_cast<char>(m_acc & 0xff));
            m_acc >>= 8;
            m_count -= 8;
        }
    }
    // A pending partial byte is written with its high bits zero.
    QByteArray Finish() {
        if (m_count > 0)
            m_bytes.push_back(static_cast<char>(m_acc & 0xff));
        return m_bytes;
    }

private:
    QByteArray m_bytes;
    // Bits not yet written out, lowest first; m_count says how many of them are valid.
    uint32_t m_acc = 0;
    int m_count = 0;
};

QByteArray Lzw(const std::vector<uint8_t>& pixels) {
    // With 8-bit pixels, codes 0..255 are the pixels themselves, 256 clears the table, 257 ends
    // the data, and new entries start at 258.
    const int clear = 256, end = 257;
    BitWriter out;
    // The key is the current prefix code shifted by 8 with the next pixel; the value is that
    // string's code.
    std::unordered_map<uint32_t, int> dict;
    int codeSize = 9, next = 258;
    out.Put(clear, codeSize);
    // An empty pixel list still emits one code 0 before the end code.
    int prefix = pixels.empty() ? 0 : pixels[0];
    for (size_t i = 1; i < pixels.size(); ++i) {
        const uint32_t key = static_cast<uint32_t>(prefix) << 8 | pixels[i];
        const auto hit = dict.find(key);
        if (hit != dict.end()) {
            prefix = hit->second;
            continue;
        }
        // When prefix plus pixel is not in the table, the prefix's code is written and the longer
        // string becomes the next entry.
        out.Put(prefix, codeSize);
        dict[key] = next;
        // The code width grows by one bit when the next code reaches its limit, up to 12 bits.
        if (next == (1 << codeSize) && codeSize < 12)
            ++codeSize;
        ++next;
        // At 4096 entries a clear code is written at the current width and the table starts over
        // at 9 bits.
        if (next == 4096) {
            out.Put(clear, codeSize);
            dict.clear();
            codeSize = 9;
            next = 258;
        }
        prefix = pixels[i];
    }
    // The last open string is flushed before the end code.
    out.Put(prefix, codeSize);
    out.Put(end, codeSize);
    return out.Finish();
}

QByteArray EncodeGif(const std::vector<QImage>& frames, int delayCs) {
    // Every frame is read at the first frame's size, so frames must not be empty and must share
    // one size; Write always passes 16 frames.
    const int w = frames[0].width(), h = frames[0].height();
    // Keeps 5 bits per channel in a 15-bit key; e.g. (0x22, 0x55, 0x96) gives (4, 10, 18) and key
    // 4 * 1024 + 10 * 32 + 18 = 4434.
    auto bin = [](QRgb c) { return (qRed(c) >> 3) << 10 | (qGreen(c) >> 3) << 5 | (qBlue(c) >> 3); };
    std::map<int, std::array<long, 4>> bins;  // count, r, g, b sums
    // Pixels with no alpha are the transparent index, the last of the table.
    constexpr int kTransparent = 255;
    for (const QImage& f : frames)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const QRgb c = f.pixel(x, y);
                // Fully transparent pixels take no part in the palette; they get index 255.
                if (qAlpha(c) == 0)
                    continue;
                auto& b = bins[bin(c)];
                b[0] += 1;
                b[1] += qRed(c);
                b[2] += qGreen(c);
                b[3] += qBlue(c);
            }
    std::vector<std::pair<long, int>> byCount;
    for (const auto& [key, b] : bins)
        byCount.push_back({b[0], key});
    // Sorted by count, most used first; ties go to the larger key.
    std::sort(byCount.begin(), byCount.end(), std::greater<>());
    std::vector<QRgb> palette;
    // At most 255 colours, so index 255 stays free for transparency.
    for (size_t i = 0; i < byCount.size() && i < kTransparent; ++i) {
        const auto& b = bins[byCount[i].second];
        // Each entry is the average of the real colours that fell into its bin, not the centre of
        // the bin.
        palette.push_back(qRgb(static_cast<int>(b[1] / b[0]), static_cast<int>(b[2] / b[0]), static_cast<int>(b[3] / b[0])));
    }
    // Padded to 256 with black, because the header announces a table of 256 entries.
    palette.resize(256, qRgb(0, 0, 0));
    std::unordered_map<int, uint8_t> nearest;
    auto index = [&](QRgb c) {
        const int key = bin(c);
        const auto hit = nearest.find(key);
        // Results are cached per bin, so every colour of one bin maps to the same index.
        if (hit != nearest.end())
            return hit->second;
        int best = 0;
        long bestD = -1;
        // The search stops before 255 so no visible pixel gets the transparent index; padding
        // entries can still win for near-black colours.
        for (int i = 0; i < kTransparent; ++i) {
            const long dr = qRed(palette[i]) - qRed(c), dg = qGreen(palette[i]) - qGreen(c), db = qBlue(palette[i]) - qBlue(c);
            // Green counts most and blue least in the squared distance.
            const long d = dr * dr * 3 + dg * dg * 4 + db * db * 2;
            if (bestD < 0 || d < bestD) {
                bestD = d;
                best = i;
            }
        }
        nearest[key] = static_cast<uint8_t>(best);
        return static_cast<uint8_t>(best);
    };

    QByteArray gif("GIF89a");
    auto u16 = [&gif](int v) {
        gif.append(static_cast<char>(v & 0xff));
        gif.append(static_cast<char>((v >> 8) & 0xff));
    };
    u16(w);
    u16(h);
    gif.append(static_cast<char>(0xF7));  // global table of 256 entries
    gif.append('\0');
    gif.append('\0');
    for (QRgb c : palette) {
        gif.append(static_cast<char>(qRed(c)));
        gif.append(static_cast<char>(qGreen(c)));
        gif.append(static_cast<char>(qBlue(c)));
    }
    // Application extension: its introducer and label, block size 11, the 11-byte name, then a
    // 3-byte sub-block starting with 1; the loop count follows.
    gif.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01", 16);
    u16(0);  // loop for ever
    // Ends the application extension's sub-blocks.
    gif.append('\0');
    for (const QImage& f : frames) {
        // Disposal 2 (the frame's area back to the ground before the next
        // one) with a transparent index: no frame leaves a trail.
        gif.append("\x21\xF9\x04\x09", 4);
        // Delay in hundredths of a second; Write passes 9, which is 90 ms.
        u16(delayCs);
        gif.append(static_cast<char>(kTransparent));
        // Ends the graphic control extension.
        gif.append('\0');
        // Image descriptor: each frame covers the whole picture from (0, 0).
        gif.append('\x2C');
        u16(0);
        u16(0);
        u16(w);
        u16(h);
        // No local colour table and no interlace; the global palette serves every frame.
        gif.append('\0');
        std::vector<uint8_t> pixels;
        pixels.reserve(static_cast<size_t>(w) * static_cast<size_t>(h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                pixels.push_back(qAlpha(f.pixel(x, y)) == 0 ? static_cast<uint8_t>(kTransparent) : index(f.pixel(x, y)));
        // Minimum code size 8, matching Lzw's codes 256 and 257 and its start width of 9 bits.
        gif.append('\x08');
        const QByteArray data = Lzw(pixels);
        // Data goes in sub-blocks of at most 255 bytes, each led by its length; e.g. 600 bytes
        // become 255, 255 and 90.
        for (qsizetype at = 0; at < data.size(); at += 255) {
            const qsizetype n = std::min<qsizetype>(255, data.size() - at);
            gif.append(static_cast<char>(n));
            gif.append(data.mid(at, n));
        }
        // A zero-length sub-block ends the frame's data.
        gif.append('\0');
    }
    // The trailer byte ends the file.
    gif.append('\x3B');
    return gif;
}

// ---------------------------------------------------------------- main

bool Write(const Picture& pic, const QDir& out) {
    const QString path = out.filePath(pic.file);
    if (pic.kind == "anim") {
        // 16 frames at 9 hundredths each make one turn of the globe about every 1.44 seconds.
        const QByteArray gif = EncodeGif(AnimationFrames(pic, 16), 9);
        QFile f(path);
        // A short write counts as failure, like a failed open.
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(gif) == gif.size();
    }
    const bool jpeg = QFileInfo(pic.file).suffix().toLower() == "jpg";
    // JPEG has no alpha, so those images are made without it; the others use premultiplied ARGB
    // for painting.
    QImage image(pic.width, pic.height, jpeg ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Strip and rowicons are drawn into straight ARGB32, which their pixel passes read word by
    // word, and then replace the image.
    if (pic.kind == "strip") {
        QImage plain(pic.width, pic.height, QImage::Format_ARGB32);
        DrawLogKinds(plain);
        image = plain;
    } else if (pic.kind == "rowicons") {
        QImage plain(pic.width, pic.height, QImage::Format_ARGB32);
        DrawRowIcons(plain, pic.glyph);
        image = plain;
    } else {
        QPainter p(&image);
        p.setRenderHint(QPainter::TextAntialiasing);
        if (pic.kind == "page")
            DrawPage(p, pic);
        else if (pic.kind == "note")
            DrawNote(p, pic);
        else if (pic.kind == "tool")
            DrawTool(p, pic);
        else if (pic.kind == "header")
            DrawHeader(p, pic);
        else if (pic.kind == "filler")
            HeaderBand(p, QRectF(0, 0, pic.width, pic.height));
        else if (pic.kind == "splash")
            DrawSplash(p, pic);
        else if (pic.kind == "icon")
            DrawIcon(p, pic);
        else if (pic.kind == "popup")
            DrawPopup(p, pic);
        else if (pic.kind == "looks3")
            DrawLooks3(p, pic);
        else
            DrawFace(p, pic);
    }
    // JPEG is saved at quality 92; every other file is saved as PNG, since .gif only reaches here
    // for animations.
    return jpeg ? image.save(path, "JPG", 92) : image.save(path, "PNG");
}

bool LoadFont() {
    // The environment variable picks the font folder; without it a fixed system folder is used.
    const QString dir = qEnvironmentVariable("VELODAR_ART_FONTS", QStringLiteral("/usr/share/fonts/truetype/nanum"));
    int regular = QFontDatabase::addApplicationFont(QDir(dir).filePath(QStringLiteral("NanumGothic.ttf")));
    const int bold = QFontDatabase::addApplicationFont(QDir(dir).filePath(QStringLiteral("NanumGothicBold.ttf")));
    // Both faces must load; the bold face has to be registered for setBold to find bold glyphs.
    if (regular < 0 || bold < 0) {
        std::fprintf(stderr, "make_art: NanumGothic.ttf and NanumGothicBold.ttf not found in %s "
                             "(install fonts-nanum or set VELODAR_ART_FONTS)\n",
                     qPrintable(dir));
        return false;
    }
    // The family name comes from the regular file; an empty one also counts as failure.
    g_family = QFontDatabase::applicationFontFamilies(regular).value(0);
    return !g_family.isEmpty();
}

} // namespace

int main(int argc, char** argv) {
    // The offscreen platform lets the tool run with no display; a platform already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Checked after the application is built, because QGuiApplication takes argc by reference and
    // removes the Qt options it handles.
    if (argc != 3) {
        std::fprintf(stderr, "usage: velodar_make_art <art folder> <images folder>\n");
        return 2;
    }
    const QDir art(QString::fromLocal8Bit(argv[1]));
    const QDir out(QString::fromLocal8Bit(argv[2]));
    std::vector<Picture> pictures;
    std::set<QString> names;
    // Descriptions are read in name order, so the line reported as "described twice" is the later
    // one in that order.
    const QStringList files = art.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
    if (files.isEmpty()) {
        std::fprintf(stderr, "make_art: no description (*.txt) in %s\n", argv[1]);
        return 2;
    }
    for (const QString& name : files) {
        QFile file(art.filePath(name));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            std::fprintf(stderr, "make_art: cannot read %s\n", qPrintable(file.fileName()));
            return 2;
        }
        QTextStream in(&file);
        in.setEncoding(QStringConverter::Utf8);
        int number = 0;
        while (!in.atEnd()) {
            // Lines are trimmed first, so blanks before a '#' still make a comment line and
            // blank-only lines are skipped.
            const QString line = in.readLine().trimmed();
            ++number;
            if (line.isEmpty() || line.startsWith(u'#'))
                continue;
            Picture pic;
            pic.where = name + u':' + QString::number(number);
            QString error = ParseLine(line, pic);
            // File names must be unique across all description files, not only within one.
            if (error.isEmpty() && !names.insert(pic.file).second)
                error = QStringLiteral("described twice: ") + pic.file;
            if (!error.isEmpty()) {
                std::fprintf(stderr, "%s: %s\n", qPrintable(pic.where), qPrintable(error));
                // Exit code 2 for usage and description errors, before any picture is written.
                return 2;
            }
            pictures.push_back(pic);
        }
    }
    // Fonts are loaded only after every line has been checked, so a description error is reported
    // even where the fonts are missing.
    if (!LoadFont())
        return 3;
    // Missing parent folders are made too; exit code 3 covers font and output failures.
    if (!out.exists() && !QDir().mkpath(out.path())) {
        std::fprintf(stderr, "make_art: cannot make %s\n", qPrintable(out.path()));
        return 3;
    }
    for (const Picture& pic : pictures)
        if (!Write(pic, out)) {
            std::fprintf(stderr, "%s: cannot write %s\n", qPrintable(pic.where), qPrintable(out.filePath(pic.file)));
            return 3;
        }
    std::printf("make_art: %zu pictures written to %s\n", pictures.size(), qPrintable(out.path()));
    return 0;
}
