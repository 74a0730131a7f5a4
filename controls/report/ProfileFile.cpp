/*
 * Reads and writes an INI profile held as plain lines of text, rereading the whole file through
 * ReadLines on every call so nothing is cached. GetString looks for the key under every header
 * that names the section. WriteString edits only the first such section and its first matching
 * key, then writes all lines back through QSaveFile, which replaces the file only when commit
 * succeeds.
 */
#include "controls/report/ProfileFile.h"

#include "platform/os/ProgramFolder.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>

namespace velodar {

namespace {

// A missing or unreadable file reads as no lines. Carriage returns are dropped, and so is the
// empty piece after a final newline, so "a\nb\n" gives two lines, not three.
QStringList ReadLines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(f.readAll());
    text.remove(QLatin1Char('\r'));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The section name of a header line, or a null string for any other line.
QString SectionOf(const QString& line) {
    QString t = line.trimmed();
    if (t.size() >= 2 && t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')))
        return t.mid(1, t.size() - 2).trimmed();
    return QString();
}

// A line whose first non-space character is ';' is a comment. The split is at the first '=', so "a
// = b=c" gives key "a" and value "b=c".
bool SplitEntry(const QString& line, QString* key, QString* value) {
    if (line.trimmed().startsWith(QLatin1Char(';')))
        return false;
    int eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
        return false;
    *key = line.left(eq).trimmed();
    *value = line.mid(eq + 1).trimmed();
    return true;
}

bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

CProfileFile::CProfileFile(QString path) : m_path(path.isEmpty() ? DefaultPath() : std::move(path)) {}

QString CProfileFile::DefaultPath() {
    return QString::fromStdString(GetProgramFolder()) + QStringLiteral("velodar.ini");
}

bool CProfileFile::GetString(const QString& section, const QString& key, QString* value) const {
    bool inSection = false;
    // Each header switches inSection on or off, so a later header with the same name is searched
    // too; the first match in file order wins.
    for (const QString& line : ReadLines(m_path)) {
        QString s = SectionOf(line);
        if (!s.isNull()) {
            inSection = SameName(s, section);
            continue;
        }
        QString k, v;
        if (inSection && SplitEntry(line, &k, &v) && SameName(k, key)) {
            if (value)
                *value = v;
            return true;
        }
    }
    return false;
}

bool CProfileFile::WriteString(const QString& section, const QString& key, const QString& value) {
    QStringList lines = ReadLines(m_path);
    QString clean = value;
    clean.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));

    int sectionStart = -1; // index of the header line
    int sectionEnd = -1;   // one past the section's last line
    int entry = -1;
    for (int i = 0; i < lines.size(); ++i) {
        QString s = SectionOf(lines[i]);
        if (!s.isNull()) {
            // The first header after the matched one closes the section, so later sections with
            // the same name are never edited.
            if (sectionStart >= 0 && sectionEnd < 0)
                sectionEnd = i;
            if (sectionStart < 0 && SameName(s, section))
                sectionStart = i;
            continue;
        }
        QString k, v;
        if (sectionStart >= 0 && sectionEnd < 0 && entry < 0 && SplitEntry(lines[i], &k, &v) && SameName(k, key))
            entry = i;
    }
    if (sectionStart >= 0 && sectionEnd < 0)
        sectionEnd = lines.size();

    // The key is written as passed, untrimmed; an empty but non-null value writes "key=".
    const QString newLine = key + QLatin1Char('=') + clean;
    if (value.isNull()) {
        if (entry < 0)
            return true;
        lines.removeAt(entry);
    } else if (entry >= 0) {
        // An identical line leaves the file untouched; a line such as "key = v" differs and is
        // rewritten as "key=v".
        if (lines[entry] == newLine)
            return true;
        lines[entry] = newLine;
    } else if (sectionStart >= 0) {
        // After the section's last entry, before any blank lines that part it from the next.
        int at = sectionEnd;
        while (at > sectionStart + 1 && lines[at - 1].trimmed().isEmpty())
            --at;
        lines.insert(at, newLine);
    } else {
        // A blank line parts the new section from the text before it, unless the file is empty or
        // already ends blank.
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines.append(QString());
        lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
        lines.append(newLine);
    }

    QSaveFile f(m_path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray out;
    for (const QString& l : lines) {
        out += l.toUtf8();
        out += '\n';
    }
    f.write(out);
    // Every line ends in a plain '\n'. The old file stays in place unless commit succeeds.
    return f.commit();
}

} // namespace velodar
