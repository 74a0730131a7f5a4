#pragma once
// The program's profile: an INI file of "[section]" headers and "key=value"
// lines. Section and key names compare without regard to ASCII letter case.
// Every call reads the file afresh and every write replaces it whole through
// a temporary file, so two controls sharing the profile see each other's
// writes and a crash never leaves half a file. Window thread only; blocking
// file I/O of a few hundred bytes.

#include <QString>

namespace velodar {

class CProfileFile {
public:
    explicit CProfileFile(QString path = QString());

    // The profile of the program: "velodar.ini" in the program folder.
    static QString DefaultPath();

    const QString& Path() const { return m_path; }
    void SetPath(const QString& path) { m_path = path; }

    // True when the entry exists; its value (trimmed) goes to *value.
    bool GetString(const QString& section, const QString& key, QString* value) const;

    // Writes the entry, creating the section and the file when needed; a
    // null value deletes the entry. Line breaks in the value become spaces
    // (a value cannot span lines). False when the file cannot be written.
    bool WriteString(const QString& section, const QString& key, const QString& value);

private:
    QString m_path;
};

} // namespace velodar
