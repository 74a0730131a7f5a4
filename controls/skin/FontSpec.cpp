/*
 * Builds the QFont once, in the constructor, from the face name cut to 31 characters and fixed
 * defaults. Later colour changes leave the font as it is.
 */
#include "controls/skin/FontSpec.h"

#include "controls/skin/ProgramFont.h"

namespace velodar {

CFontSpec::CFontSpec(const QString& face) : m_face(face.left(kMaxFaceLength)) {
    m_font.setFamilies(ProgramFontFamilies(m_face));
    m_font.setPixelSize(m_height);
    m_font.setWeight(QFont::Normal);
    m_font.setItalic(false);
    m_font.setUnderline(false);
    m_font.setStrikeOut(false);
    m_font.setStyleHint(QFont::Serif, QFont::PreferQuality);
}

CFontSpec::~CFontSpec() = default;

} // namespace velodar
